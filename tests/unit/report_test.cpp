// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/report.h"

#include <gtest/gtest.h>

#include "core/log.h"
#include "engine/host_globals.h"
#include "engine/message_kinds.h"
#include "platform/message_box.h"
#include "support/recording_window_port.h"
#include "support/engine_fixture.h"
#include "support/sandbox.h"

namespace rivadov {
namespace {

using Calls = std::vector<std::string>;

class ReportTest : public test::EngineTest {};

TEST_F(ReportTest, FlagsChooseStatusLineBalloonAndBoxAndEverythingIsLogged) {
  test::RecordingWindowPort& port = port_;
  // The recording port answers every box with 6; ReportMessage returns that only when a box was
  // shown, and 0 otherwise.
  port.messageResult = 6;
  ASSERT_TRUE(engine_->Log().Open(DefaultLogPath(engine_->ProgramFolder())));
  EXPECT_EQ(ReportMessage(*engine_, "only log", 0), 0);
  EXPECT_EQ(ReportMessage(*engine_, "status", kReportStatus), 0);
  EXPECT_EQ(ReportMessage(*engine_, "all", kReportBox | kReportBalloon | kReportStatus, kMessageScriptError), 6);
  // One call is recorded per channel, in the order status line, balloon, box; the box call also
  // carries the type chosen for a script error.
  EXPECT_EQ(port.Calls(), (Calls{"status|status", "status|all", "balloon|all", "message|4|all"}));
  engine_->Log().Close();
  // The log is read back only after Close, so everything written has reached the file.
  std::string log = test::ReadFileBytes(Home() + "zizezidaz.txt");
  for (const char16_t* text : {u"|only log\r\n", u"|status\r\n", u"|all\r\n"}) {
    std::u16string wide(text);
    std::string bytes;
    // The log holds UTF-16 little-endian text, so each char16_t is searched as its low byte then
    // its high byte, with each line ended by CR LF.
    for (char16_t c : wide) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    EXPECT_NE(log.find(bytes), std::string::npos);
  }
}

TEST_F(ReportTest, BoxWithoutAWindowIsAPlainBoxWithEmptyCaption) {
  // Once detached, the port records nothing and the box goes to the provider set below.
  port_.Detach();  // no window
  std::string seen;
  engine_->SetBoxProvider([&](const std::string& text, const std::string& caption, unsigned type) {
    seen = "[" + caption + "]" + text + "|" + std::to_string(type);
    return kIdOk;
  });
  EXPECT_EQ(ReportMessage(*engine_, "no window", kReportBox, kMessageWarning), kIdOk);
  // With no window the caption is empty and the type is 0, although the kind is a warning.
  EXPECT_EQ(seen, "[]no window|0");
}

TEST(MessageKinds, PresentEachKindAsTheWindowShowsIt) {
  const LanguagePacks lang;  // no pack chosen: the program's own texts
  auto scriptError = PresentMessage(lang, "boom", kMessageScriptError, "http://shop");
  EXPECT_TRUE(scriptError.showBox);
  EXPECT_FALSE(scriptError.toStatusLine);
  EXPECT_EQ(scriptError.boxCaption, "script error");
  EXPECT_EQ(scriptError.boxText, "boom\n\nUser Input: http://shop");
  // The low four bits of boxType hold the buttons and the next four the icon, so each check masks
  // out the other half.
  EXPECT_EQ(scriptError.boxType & 0xF0, unsigned{kBoxIconError});

  auto unreachable = PresentMessage(lang, "ignored", kMessageServerUnreachable, "");
  EXPECT_FALSE(unreachable.showBox);
  EXPECT_TRUE(unreachable.toStatusLine && unreachable.toBalloon);
  // This kind ignores the text it is given and shows its own fixed text on the status line and
  // balloon.
  EXPECT_EQ(unreachable.text, "服务器连接不上，无法获取最新版本信息。请检查当前网络!");

  auto question = PresentMessage(lang, "update?", kMessageQuestion, "");
  EXPECT_EQ(question.boxType & 0x0F, unsigned{kBoxYesNo});
  EXPECT_EQ(question.boxCaption, "Rivadov");

  auto upToDate = PresentMessage(lang, "", kMessageUpToDate, "");
  EXPECT_EQ(upToDate.boxText, "当前版本是最新版!");

  // A kind with no presentation, here 42, reaches no channel at all.
  auto unknown = PresentMessage(lang, "x", 42, "");
  EXPECT_FALSE(unknown.showBox || unknown.toStatusLine || unknown.toBalloon);
}

// The engine shows each kind of script failure on its own channels; the
// process-wide host hands its failures to it.
TEST_F(ReportTest, ScriptFailuresReachTheWindowByKind) {
  const struct {
    ScriptFailure kind;
    Calls calls;
  } cases[] = {
      {ScriptFailure::kOpen, {"status|broke"}},
      {ScriptFailure::kEndHook, {"status|broke"}},
      {ScriptFailure::kEntry, {"status|broke", "balloon|broke", "message|4|broke"}},
      {ScriptFailure::kPictures, {"message|4|broke"}},
  };
  for (const auto& c : cases) {
    // A fresh port for each case keeps one case's calls out of the next.
    test::RecordingWindowPort port;
    port.Attach(*engine_);
    ReportScriptFailure(*engine_, c.kind, "broke");
    EXPECT_EQ(port.Calls(), c.calls) << static_cast<int>(c.kind);
  }
  test::RecordingWindowPort port;
  port.Attach(*engine_);
  ASSERT_TRUE(engine_->Scripts().OpenSiteScript(std::nullopt));
  // error() with level 0 adds no position, so the message arrives exactly as written; from
  // onGetPhotos it is reported like the pictures kind, as a box only.
  ASSERT_EQ(luaL_dostring(engine_->Scripts().State(), "function onGetPhotos() error('from the host', 0) end"), 0);
  engine_->Scripts().CallGetPhotos(1);
  EXPECT_EQ(port.Calls(), (Calls{"message|4|from the host"}));
  engine_->Scripts().CloseState();
}

}  // namespace
}  // namespace rivadov
