// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What the desktop program offers the rest of the program in place of the
// platform's shell and boxes: opening an address, the folder dialog, the message box, and the
// route of the toolkit's fault reports into the log.
#pragma once

#include <QString>

#include <string>

class QWidget;

namespace rivadov {

class AppContext;
class ProgramLog;

// Opens an address or a file with the desktop's default handler through the
// program's own address opener (AppContext::AddressOpener: xdg-open), not
// waited for. A bare host ("www.example.com/x") is made a web address; an
// empty address does nothing; one that is no address, or that no program could
// be started for, is a line of the program's log. Window thread.
void OpenInDesktop(AppContext& app, const std::string& address);

// The folder chooser (QFileDialog for folders only), owned by `parent`, opening
// at `startFolder`. Returns the chosen folder as a native path, or an empty text
// when the user cancelled. Window thread.
QString ChooseFolderWithDialog(QWidget* parent, const QString& title, const QString& startFolder);

// A QMessageBox with the platform's type word (buttons, icon, default button)
// and its result number. Window thread; `parent` may be null. Closing the box
// without a button answers the first of Cancel, No, Ignore and OK that it has.
int ShowQtMessageBox(const std::string& text, const std::string& caption, unsigned type, QWidget* parent);

// The toolkit's reports (bad layouts, missing pictures, a broken archive) become
// lines of `log` (the toolkit has one hook for the process: the program's window
// has one engine). Remove the route (SetToolkitLogHook(nullptr)) before the log goes.
void RouteToolkitReportsToLog(ProgramLog& log);

}  // namespace rivadov
