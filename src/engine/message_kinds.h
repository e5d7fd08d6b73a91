// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// What ShowMessage does for each message kind, shared by every window port so
// the desktop program and the command line agree.
#pragma once

#include <string>

namespace rivadov {

class LanguagePacks;

enum MessageKind : int {
  kMessageWarning = 0,          // status line, balloon, warning box
  kMessageQuestion = 1,         // Yes/No question box
  kMessageUpToDate = 2,         // "current version is the latest"
  kMessageServerUnreachable = 3,  // status line and balloon, no box
  kMessageScriptError = 4,      // "script error" box with the current input
  kMessageFolderMissing = 6,    // the picture folder is missing
  kMessageError = 7,            // error box
};

struct MessagePresentation {
  std::string text;             // the text after the kind's replacement, as shown
  std::string logText;          // the same in the log's own words
  bool toStatusLine = false;
  bool toBalloon = false;
  bool showBox = false;
  std::string boxCaption;
  std::string boxText;
  unsigned boxType = 0;         // the platform's type word
  int resultWithoutBox = 0;
};

// currentInput: the job's input text, quoted by the script error box; the
// kinds' own words come from `lang`.
MessagePresentation PresentMessage(const LanguagePacks& lang, const std::string& text, int kind,
                                   const std::string& currentInput);

}  // namespace rivadov
