// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's boxes and address opener.

#include "ui/desktop_services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

#include "core/log.h"
#include "platform/codepage.h"
#include "platform/message_box.h"

namespace rivadov {
namespace {

using SB = QMessageBox::StandardButton;

// What the box looked like, and how the user answered it.
struct Seen {
  QList<SB> buttons;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  SB defaultButton = QMessageBox::NoButton;
  QString text, title;
};

// Answers the next box with `press` (NoButton: the Escape key), recording it.
void AnswerNextBox(SB press, Seen* seen) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, press, seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    for (QAbstractButton* b : box->buttons()) seen->buttons << box->standardButton(b);
    seen->icon = box->icon();
    seen->defaultButton = box->defaultButton() ? box->standardButton(static_cast<QAbstractButton*>(box->defaultButton())) : QMessageBox::NoButton;
    seen->text = box->text();
    seen->title = box->windowTitle();
    if (press == QMessageBox::NoButton) QTest::keyClick(box, Qt::Key_Escape);
    else box->button(press)->click();
  });
  timer->start(5);
}

TEST(QtMessageBox, TheTypeWordGivesButtonsIconAndDefaultAndTheResultIsItsNumber) {
  struct Case {
    unsigned type;
    QList<SB> buttons;
    QMessageBox::Icon icon;
    SB defaultButton;
    SB press;
    int result;
  } cases[] = {
      {kBoxOk, {QMessageBox::Ok}, QMessageBox::NoIcon, QMessageBox::Ok, QMessageBox::Ok, kIdOk},
      {kBoxOk | kBoxIconWarning, {QMessageBox::Ok}, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::NoButton, kIdOk},
      {kBoxYesNo | kBoxIconInformation, {QMessageBox::Yes, QMessageBox::No}, QMessageBox::Information,
       QMessageBox::Yes, QMessageBox::Yes, kIdYes},
      {kBoxYesNo | kBoxIconQuestion | kBoxDefaultButton2, {QMessageBox::Yes, QMessageBox::No}, QMessageBox::Question,
       QMessageBox::No, QMessageBox::NoButton, kIdNo},
      {kBoxYesNoCancel | kBoxIconError, {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel},
       QMessageBox::Critical, QMessageBox::Yes, QMessageBox::NoButton, kIdCancel},
      {kBoxOkCancel | kBoxDefaultButton2, {QMessageBox::Ok, QMessageBox::Cancel}, QMessageBox::NoIcon,
       QMessageBox::Cancel, QMessageBox::Ok, kIdOk},
      {kBoxAbortRetryIgnore | kBoxDefaultButton3, {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore},
       QMessageBox::NoIcon, QMessageBox::Ignore, QMessageBox::Retry, kIdRetry},
      {kBoxAbortRetryIgnore, {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore}, QMessageBox::NoIcon,
       QMessageBox::Abort, QMessageBox::NoButton, kIdIgnore},
      {kBoxRetryCancel, {QMessageBox::Retry, QMessageBox::Cancel}, QMessageBox::NoIcon, QMessageBox::Retry,
       QMessageBox::Cancel, kIdCancel},
  };
  for (const Case& c : cases) {
    Seen seen;
    AnswerNextBox(c.press, &seen);
    const int result = ShowQtMessageBox("图片保存目录不存在", "提示", c.type, nullptr);
    EXPECT_EQ(result, c.result) << std::hex << c.type;
    std::sort(seen.buttons.begin(), seen.buttons.end());
    QList<SB> expected = c.buttons;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen.buttons, expected) << std::hex << c.type;
    EXPECT_EQ(seen.icon, c.icon) << std::hex << c.type;
    EXPECT_EQ(seen.defaultButton, c.defaultButton) << std::hex << c.type;
    EXPECT_EQ(seen.text, QString::fromUtf8("图片保存目录不存在"));
    EXPECT_EQ(seen.title, QString::fromUtf8("提示"));
  }
}

TEST(AddressOpener, EmptyAddressesOpenNothingAndTheOpenerCanBeReplaced) {
  std::vector<std::string> opened;
  AddressOpener old = SetAddressOpener([&](const std::string& a) { opened.push_back(a); });
  ProgramLog log;  // closed: the opener is asked, not the log
  OpenAddress(log, "");
  OpenAddress(log, "https://maker.example/help/custom.html");
  SetAddressOpener(old);
  EXPECT_EQ(opened, std::vector<std::string>{"https://maker.example/help/custom.html"});
}

}  // namespace
}  // namespace rivadov
