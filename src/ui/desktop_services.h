// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the desktop program offers the rest of the program in place of the
// platform's shell and boxes: the address opener, the message box, and the
// route of the toolkit's fault reports into the log.
#pragma once

#include <QString>

#include <functional>
#include <string>

class QWidget;

namespace rivadov {

class ProgramLog;

// Opens an address with the desktop's default handler (QDesktopServices, which
// uses xdg-open on Linux). An empty address does nothing; one no program could
// open is a line of `log`. Window thread.
void OpenAddress(ProgramLog& log, const std::string& address);
// Replaces the opener (tests); an empty function restores the default. Returns the old one.
using AddressOpener = std::function<void(const std::string& address)>;
AddressOpener SetAddressOpener(AddressOpener opener);

// The folder chooser (QFileDialog for folders only), owned by `parent`, opening
// at `startFolder`. Returns the chosen folder as a native path, or an empty text
// when the user cancelled. Window thread.
QString ChooseFolder(QWidget* parent, const QString& title, const QString& startFolder);
// Replaces the chooser (tests); an empty function restores the dialog. Returns the old one.
using FolderChooser = std::function<QString(QWidget* parent, const QString& title, const QString& startFolder)>;
FolderChooser SetFolderChooser(FolderChooser chooser);

// A QMessageBox with the platform's type word (buttons, icon, default button)
// and its result number. Window thread; `parent` may be null. Closing the box
// without a button answers the first of Cancel, No, Ignore and OK that it has.
int ShowQtMessageBox(const std::string& text, const std::string& caption, unsigned type, QWidget* parent);

// The toolkit's reports (bad layouts, missing pictures, a broken archive) become
// lines of `log` (the toolkit has one hook for the process: the program's window
// has one engine). Remove the route (SetToolkitLogHook(nullptr)) before the log goes.
void RouteToolkitReportsToLog(ProgramLog& log);

}  // namespace rivadov
