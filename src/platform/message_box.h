// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes with the platform's type word and result numbers.
//
// type & 0x0F: buttons 0 OK, 1 OK/Cancel, 2 Abort/Retry/Ignore, 3 Yes/No/Cancel,
// 4 Yes/No, 5 Retry/Cancel. type & 0xF0: icon 0x10 error, 0x20 question,
// 0x30 warning, 0x40 information. type & 0xF00: default button (0x100 second,
// 0x200 third). Results: 1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No.
//
// The front end gives its engine the box it can show (a dialog, a terminal
// prompt); without one the box answers with its default button at once.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace rivadov {

enum BoxType : unsigned {
  kBoxOk = 0x0, kBoxOkCancel = 0x1, kBoxAbortRetryIgnore = 0x2, kBoxYesNoCancel = 0x3, kBoxYesNo = 0x4,
  kBoxRetryCancel = 0x5,
  kBoxIconError = 0x10, kBoxIconQuestion = 0x20, kBoxIconWarning = 0x30, kBoxIconInformation = 0x40,
  kBoxDefaultButton2 = 0x100, kBoxDefaultButton3 = 0x200,
};

enum BoxResult : int { kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7 };

// Shows a box and returns the button pressed. Texts are UTF-8.
using MessageBoxProvider = std::function<int(const std::string& text, const std::string& caption, unsigned type)>;

// The buttons a type word shows, as results in order.
std::vector<int> BoxButtons(unsigned type);
// The result of the default button of a type word.
int DefaultBoxResult(unsigned type);

}  // namespace rivadov
