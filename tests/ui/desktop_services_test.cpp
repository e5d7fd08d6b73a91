// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's boxes and the opening of addresses.

#include "ui/desktop_services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/log.h"
#include "engine/engine.h"
#include "platform/codepage.h"
#include "platform/message_box.h"
#include "support/engine_fixture.h"
#include "support/sandbox.h"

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
  // The timer lives on the heap and deletes itself once it has answered. ShowQtMessageBox blocks
  // until the box closes, so the answer has to come from this timer firing inside the box's own
  // event loop. It polls every 5 ms until that box is showing.
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, press, seen] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Ticks that come before the box is up do nothing, and the timer keeps polling.
    if (!box || !box->isVisible()) return;
    // Stopping before anything is read or pressed keeps a later tick from answering a second box.
    timer->stop();
    timer->deleteLater();
    for (QAbstractButton* b : box->buttons()) seen->buttons << box->standardButton(b);
    seen->icon = box->icon();
    // NoButton is recorded when the box has no default button.
    seen->defaultButton = box->defaultButton() ? box->standardButton(static_cast<QAbstractButton*>(box->defaultButton())) : QMessageBox::NoButton;
    seen->text = box->text();
    seen->title = box->windowTitle();
    // On Escape the box's own escape handling picks the result. In the table below, Escape on
    // Yes/No/Cancel gives kIdCancel and on Abort/Retry/Ignore gives kIdIgnore.
    if (press == QMessageBox::NoButton) QTest::keyClick(box, Qt::Key_Escape);
    else box->button(press)->click();
  });
  timer->start(5);
}

// Each case gives a type word, the buttons, icon and default that word should produce, the button
// pressed, and the number returned. For example, kBoxYesNo | kBoxIconQuestion | kBoxDefaultButton2
// should show Yes and No with the Question icon and No as default, and Escape then returns kIdNo.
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
    // The answer must be armed before the call, because the call does not return until the box is
    // answered.
    AnswerNextBox(c.press, &seen);
    const int result = ShowQtMessageBox("图片保存目录不存在", "提示", c.type, nullptr);
    EXPECT_EQ(result, c.result) << std::hex << c.type;
    // Both lists are sorted, so the order in which the box lays out its buttons does not count.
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

// Each test gets its own sandbox folder, Home(), so opened.txt starts absent in every run.
class OpenInDesktopTest : public test::SandboxTest {};

// The window opens addresses through the program's own address opener: an
// empty address opens nothing, an address or a path goes as it is written, a
// bare host as a web address.
TEST_F(OpenInDesktopTest, AddressesGoToTheProgramsOpener) {
  std::unique_ptr<Engine> engine = test::MakeTestEngine(Home());
  const std::string opened = Home() + "opened.txt";
  // The address is handed to sh as $1: "sh" fills $0, and sh appends each address as one line to
  // opened.txt.
  engine->SetAddressOpener({"/bin/sh", "-c", "printf '%s\\n' \"$1\" >> '" + opened + "'", "sh"});
  const struct {
    std::string address, handed;
  } cases[] = {
      {"", ""},
      {"https://maker.example/help/custom.html", "https://maker.example/help/custom.html"},
      {"www.example.com/x", "http://www.example.com/x"},
      {"mailto:team@maker.example", "mailto:team@maker.example"},
      {Home() + "Pictures/", Home() + "Pictures/"},
  };
  std::string expected;
  for (const auto& c : cases) {
    OpenInDesktop(*engine, c.address);
    // One opener at a time, so that the file keeps their order.
    ASSERT_TRUE(test::WaitFor([&] { return engine->Children().Watching() == 0; })) << c.address;
    // An empty address adds no line, so the file must stay as the previous case left it.
    if (!c.handed.empty()) expected += c.handed + "\n";
    EXPECT_EQ(test::ReadFileBytes(opened), expected) << c.address;
  }
}

}  // namespace
}  // namespace rivadov
