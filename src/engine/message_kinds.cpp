// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/message_kinds.h"

#include "core/language_packs.h"
#include "core/product.h"
#include "platform/message_box.h"

namespace rivadov {

// Begins with the caller's text, then sets per kind where the message goes (status line, balloon,
// box), the box type word and the caption; a kind not named in the switch leaves every destination
// flag false and boxType 0.
MessagePresentation PresentMessage(const LanguagePacks& lang, const std::string& text, int kind,
                                   const std::string& currentInput) {
  MessagePresentation p;
  p.text = text;
  // The kinds that bring their own words show the pack's and log their own.
  auto own = [&p](const ReportText& t) {
    p.text = t.screen;
    p.logText = t.log;
  };
  // Every kind uses the product name as the caption except the script error, which sets its own
  // below.
  p.boxCaption = product::kDisplayName;
  switch (kind) {
    case kMessageWarning:
      p.toStatusLine = p.toBalloon = p.showBox = true;
      p.boxType = kBoxOk | kBoxIconWarning;
      break;
    case kMessageQuestion:
      p.showBox = true;
      p.boxType = kBoxYesNo | kBoxIconInformation;
      break;
    case kMessageUpToDate:
      own(lang.TextFor("tip_up_to_date", "当前版本是最新版!"));
      p.toStatusLine = p.toBalloon = p.showBox = true;
      p.boxType = kBoxOk | kBoxIconInformation;
      break;
    case kMessageServerUnreachable:
      own(lang.TextFor("tip_server_unreachable", "服务器连接不上，无法获取最新版本信息。请检查当前网络!"));
      p.toStatusLine = p.toBalloon = true;
      break;
    case kMessageScriptError:
      p.showBox = true;
      p.boxCaption = lang.ScreenText("script_error_caption", "script error");
      p.boxType = kBoxOk | kBoxIconError;
      // The box alone quotes the input after a blank line; p.text stays the caller's text, so the
      // status line and log do not carry the input.
      p.boxText = text + "\n\n" + lang.ScreenText("user_input", "User Input: ") + currentInput;
      break;
    case kMessageFolderMissing:
      own(lang.TextFor("tip_save_path_missing", "图片保存目录不存在，请在“选项设置”中重新设置"));
      p.toStatusLine = p.toBalloon = p.showBox = true;
      p.boxType = kBoxOk | kBoxIconError;
      break;
    case kMessageError:
      p.showBox = true;
      p.boxType = kBoxOk | kBoxIconError;
      break;
    default:
      break;
  }
  // Only fields a case left empty are filled from p.text: an own kind whose pack log text is empty
  // logs its screen text instead.
  if (p.boxText.empty()) p.boxText = p.text;
  if (p.logText.empty()) p.logText = p.text;
  return p;
}

}  // namespace rivadov
