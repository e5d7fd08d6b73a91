// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal boundary: its encoding (the locale's) and prompts.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace rivadov {

// The locale's character set (after setlocale(LC_ALL, "")), e.g. "UTF-8".
std::string TerminalEncoding();
std::string AnsiToTerminal(std::string_view ansi);
std::string TerminalToAnsi(std::string_view text);

// True when standard input and standard error are both terminals.
bool IsInteractiveTerminal();

// Shows a message box as a prompt: the caption and text on `out`, then the
// buttons; reads the answer from `in`. End of input gives the default button.
int PromptMessageBox(const std::string& ansiText, const std::string& ansiCaption, unsigned type, std::istream& in,
                     std::ostream& out);

}  // namespace rivadov
