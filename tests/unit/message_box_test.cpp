// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/codepage.h"
#include "platform/terminal.h"

namespace rivadov {
namespace {

TEST(MessageBox, DefaultButtonFollowsTheTypeWord) {
  struct Case {
    unsigned type;
    int result;
  } cases[] = {
      {kBoxOk, kIdOk},
      {kBoxOkCancel, kIdOk},
      {kBoxOkCancel | kBoxDefaultButton2, kIdCancel},
      {kBoxAbortRetryIgnore | kBoxDefaultButton3, kIdIgnore},
      {kBoxYesNoCancel, kIdYes},
      {kBoxYesNo | kBoxIconQuestion | kBoxDefaultButton2, kIdNo},
      {kBoxRetryCancel, kIdRetry},
      {kBoxYesNo | kBoxDefaultButton3, kIdYes},  // no third button: the first
  };
  for (const Case& c : cases) EXPECT_EQ(DefaultBoxResult(c.type), c.result) << c.type;
}

TEST(TerminalPrompt, ReadsTheAnswerAndFallsBackToTheDefault) {
  std::istringstream answers("x\n  N\n");
  std::ostringstream shown;
  EXPECT_EQ(PromptMessageBox("Continue?", "Rivadov", kBoxYesNo, answers, shown), kIdNo);
  EXPECT_NE(shown.str().find("[Rivadov] Continue?"), std::string::npos);
  EXPECT_NE(shown.str().find("(y)Yes"), std::string::npos);

  std::istringstream empty("");
  std::ostringstream out2;
  EXPECT_EQ(PromptMessageBox("t", "", kBoxOkCancel | kBoxDefaultButton2, empty, out2), kIdCancel);

  std::istringstream blank("\n");
  std::ostringstream out3;
  EXPECT_EQ(PromptMessageBox("t", "", kBoxRetryCancel, blank, out3), kIdRetry);
}

// Text a page wrote reaches the terminal with its control characters
// escaped; a box keeps its own line breaks when asked to.
TEST(TerminalText, ControlCharactersAreEscaped) {
  EXPECT_EQ(ToTerminalEscaped("a\x1B[2Jb\x07\tc\r\nd\x7F"), "a\\x1B[2Jb\\x07\\tc\\r\\nd\\x7F");
  EXPECT_EQ(ToTerminalEscaped("one\ntwo\t\x1B", TerminalKeep::kTabsAndLineBreaks), "one\ntwo\t\\x1B");
  EXPECT_EQ(ToTerminalEscaped("one\ntwo\t", TerminalKeep::kTabs), "one\\ntwo\t");
  // The C1 controls (a one-byte CSI in UTF-8) are escaped too.
  EXPECT_EQ(ToTerminalEscaped("\xC2\x9B" "31m \xC2\xA0 \xE4\xB8\xAD"), "\\x9B31m \xC2\xA0 \xE4\xB8\xAD");
  std::istringstream answers("y\n");
  std::ostringstream shown;
  PromptMessageBox("Go on with \x1B]0;x\x07?\nSure", "", kBoxYesNo, answers, shown);
  EXPECT_EQ(shown.str().find('\x1B'), std::string::npos) << shown.str();
  EXPECT_NE(shown.str().find("\\x1B]0;x\\x07?\nSure"), std::string::npos) << shown.str();
}

}  // namespace
}  // namespace rivadov
