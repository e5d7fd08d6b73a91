// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <sstream>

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

}  // namespace
}  // namespace rivadov
