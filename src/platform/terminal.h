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
std::string ToTerminal(std::string_view text);
std::string FromTerminal(std::string_view text);
// ToTerminal for text that may hold what a page or a site wrote (album and
// picture names, addresses): every control character (below 0x20, 0x7F, and
// the C1 controls U+0080 to U+009F) is written escaped ("\t", "\r", "\n",
// "\x1B"), so that such text can neither move the cursor, set the window's
// title nor start a line of its own. `keep` lets tabs stay (a line of
// several values a script printed; a tab only moves to the next column) and
// line breaks too (the lines of a box's own text).
enum class TerminalKeep { kNothing, kTabs, kTabsAndLineBreaks };
std::string ToTerminalEscaped(std::string_view text, TerminalKeep keep = TerminalKeep::kNothing);

// True when standard input and standard error are both terminals.
bool IsInteractiveTerminal();

// Shows a message box as a prompt: the caption and text on `out`, then the
// buttons; reads the answer from `in`. End of input gives the default button.
int PromptMessageBox(const std::string& text, const std::string& caption, unsigned type, std::istream& in,
                     std::ostream& out);

}  // namespace rivadov
