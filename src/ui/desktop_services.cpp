// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/desktop_services.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QMap>
#include <QPushButton>
#include <QMessageBox>
#include <QUrl>

#include <algorithm>

#include "core/app_context.h"
#include "core/log.h"
#include "core/net_routines.h"
#include "platform/message_box.h"
#include "toolkit/toolkit_log.h"
#include "platform/qt_text.h"

namespace rivadov {
namespace {

// Maps a platform result number (kIdOk, kIdNo and the rest) to its QMessageBox button; any other
// number gives NoButton.
QMessageBox::StandardButton ButtonFor(int result) {
  switch (result) {
    case kIdOk: return QMessageBox::Ok;
    case kIdCancel: return QMessageBox::Cancel;
    case kIdAbort: return QMessageBox::Abort;
    case kIdRetry: return QMessageBox::Retry;
    case kIdIgnore: return QMessageBox::Ignore;
    case kIdYes: return QMessageBox::Yes;
    case kIdNo: return QMessageBox::No;
    default: return QMessageBox::NoButton;
  }
}

// Only the icon bits of the type word (mask 0xF0) pick the icon, so the low four bits never change
// it; a value matching no known icon shows none.
QMessageBox::Icon IconFor(unsigned type) {
  switch (type & 0xF0) {
    case kBoxIconError: return QMessageBox::Critical;
    case kBoxIconQuestion: return QMessageBox::Question;
    case kBoxIconWarning: return QMessageBox::Warning;
    case kBoxIconInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

}  // namespace

void OpenInDesktop(AppContext& app, const std::string& address) {
  if (address.empty()) return;
  const QString text = ToQString(address).trimmed();
  // A bare host ("www.example.com/x") is a web address; a local path is a file.
  const QUrl url = QUrl::fromUserInput(text);
  if (!url.isValid()) {
    app.Log().Write("cannot open the address " + address);
    return;
  }
  // The handler takes addresses and paths as they are written; only a bare
  // host needs its scheme.
  const bool asWritten = url.isLocalFile() || QUrl(text).scheme() == url.scheme();
  const std::string target = asWritten ? FromQString(text) : FromQString(url.toString());
  // A result of 32 or less counts as no program started, and is only logged.
  if (OpenAddress(app, target, 1) <= 32) app.Log().Write("no program opened the address " + address);
}

QString ChooseFolderWithDialog(QWidget* parent, const QString& title, const QString& startFolder) {
  return QFileDialog::getExistingDirectory(parent, title, startFolder, QFileDialog::ShowDirsOnly);
}

int ShowQtMessageBox(const std::string& text, const std::string& caption, unsigned type, QWidget* parent) {
  QMessageBox box(IconFor(type), ToQString(caption), ToQString(text), QMessageBox::NoButton, parent);
  const std::vector<int> results = BoxButtons(type);
  QMap<QAbstractButton*, int> resultOf;
  // Each added button is mapped back to its result number, in the order BoxButtons gives, so the
  // click can be translated afterwards.
  for (int result : results) resultOf.insert(static_cast<QAbstractButton*>(box.addButton(ButtonFor(result))), result);
  box.setDefaultButton(ButtonFor(DefaultBoxResult(type)));
  // The first of Cancel, No, Ignore and OK the box has answers Escape, else its first button; a
  // Yes/No box escapes with No.
  int escapeResult = results.front();
  for (int candidate : {kIdCancel, kIdNo, kIdIgnore, kIdOk}) {
    if (std::find(results.begin(), results.end(), candidate) != results.end()) {
      escapeResult = candidate;
      break;
    }
  }
  box.setEscapeButton(box.button(ButtonFor(escapeResult)));
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  // A close with no known button clicked, such as Escape, answers the escape result.
  return clicked && resultOf.contains(clicked) ? resultOf.value(clicked) : escapeResult;
}

void RouteToolkitReportsToLog(ProgramLog& log) {
  SetToolkitLogHook([&log](const QString& text) { log.Write(FromQString(text)); });
}

}  // namespace rivadov
