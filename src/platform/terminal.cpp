// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/terminal.h"

#include <langinfo.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <istream>
#include <ostream>

#include "platform/codepage.h"
#include "platform/message_box.h"

namespace rivadov {
namespace {

struct ButtonWord {
  int result;
  const char* word;
  char key;
};

constexpr ButtonWord kButtonWords[] = {
    {kIdOk, "OK", 'o'},       {kIdCancel, "Cancel", 'c'}, {kIdAbort, "Abort", 'a'}, {kIdRetry, "Retry", 'r'},
    {kIdIgnore, "Ignore", 'i'}, {kIdYes, "Yes", 'y'},       {kIdNo, "No", 'n'},
};

const ButtonWord& Word(int result) {
  for (const ButtonWord& w : kButtonWords)
    if (w.result == result) return w;
  return kButtonWords[0];
}

}  // namespace

std::string TerminalEncoding() {
  const char* cs = nl_langinfo(CODESET);
  std::string name = (cs && *cs) ? cs : "";
  // The C and POSIX locales (no LANG, LC_ALL=C: scripts, services, containers)
  // claim plain ASCII, which would turn every name that is not English into
  // question marks, file names included. They are taken as UTF-8 instead, as
  // current systems take them (glibc's C.UTF-8, the C locale of musl and of
  // macOS): a UTF-8 terminal shows the text, and what reads the output gets the
  // bytes the file system holds. Only a locale that names another character
  // set (ISO-8859-1, GB18030, ...) has the text converted.
  if (name.empty() || name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII") return "UTF-8";
  return name;
}

namespace {

// "UTF-8", "utf8", "UTF8": the program's own encoding, nothing to convert.
bool IsUtf8Name(const std::string& name) {
  std::string plain;
  for (char c : name)
    if (c != '-' && c != '_') plain += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return plain == "UTF8";
}

}  // namespace

std::string ToTerminal(std::string_view text) {
  const std::string encoding = TerminalEncoding();
  if (IsUtf8Name(encoding)) return std::string(text);
  return ConvertEncoding(text, "UTF-8", encoding.c_str());
}

std::string ToTerminalEscaped(std::string_view held, TerminalKeep keep) {
  const std::string text = ToTerminal(held);
  const bool utf8 = IsUtf8Name(TerminalEncoding());
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    // A C1 control in UTF-8: 0xC2 followed by 0x80 to 0x9F.
    const bool c1 = utf8 && u == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (u >= 0x20 && u != 0x7F && !c1) {
      out += text[i];
      continue;
    }
    if ((text[i] == '\t' && keep != TerminalKeep::kNothing) ||
        (text[i] == '\n' && keep == TerminalKeep::kTabsAndLineBreaks)) {
      out += text[i];
      continue;
    }
    char escaped[8];
    if (text[i] == '\n') std::snprintf(escaped, sizeof escaped, "\\n");
    else if (text[i] == '\r') std::snprintf(escaped, sizeof escaped, "\\r");
    else if (text[i] == '\t') std::snprintf(escaped, sizeof escaped, "\\t");
    else std::snprintf(escaped, sizeof escaped, "\\x%02X", c1 ? static_cast<unsigned char>(text[++i]) : u);
    out += escaped;
  }
  return out;
}

std::string FromTerminal(std::string_view text) {
  // On a UTF-8 locale the bytes stay as they came: a file name that is not
  // valid UTF-8 still names its file.
  const std::string encoding = TerminalEncoding();
  if (IsUtf8Name(encoding)) return std::string(text);
  return ConvertEncoding(text, encoding.c_str(), "UTF-8");
}

bool IsInteractiveTerminal() { return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1; }

int PromptMessageBox(const std::string& text, const std::string& caption, unsigned type, std::istream& in,
                     std::ostream& out) {
  const std::vector<int> buttons = BoxButtons(type);
  const int fallback = DefaultBoxResult(type);
  if (!caption.empty()) out << "[" << ToTerminalEscaped(caption) << "] ";
  out << ToTerminalEscaped(text, TerminalKeep::kTabsAndLineBreaks) << "\n";
  for (;;) {
    for (size_t i = 0; i < buttons.size(); ++i) {
      const ButtonWord& w = Word(buttons[i]);
      out << (i ? " / " : "") << "(" << w.key << ")" << w.word;
      if (buttons[i] == fallback && buttons.size() > 1) out << "*";
    }
    out << "? " << std::flush;
    std::string line;
    if (!std::getline(in, line)) {
      out << "\n";
      return fallback;
    }
    size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos) return fallback;
    char key = static_cast<char>(std::tolower(static_cast<unsigned char>(line[start])));
    for (int result : buttons)
      if (Word(result).key == key) return result;
  }
}

}  // namespace rivadov
