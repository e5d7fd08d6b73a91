// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/message_box.h"

namespace rivadov {

// Only the low four bits pick the buttons, and any value above 5 falls back to a single OK button.
std::vector<int> BoxButtons(unsigned type) {
  switch (type & 0x0F) {
    case kBoxOkCancel: return {kIdOk, kIdCancel};
    case kBoxAbortRetryIgnore: return {kIdAbort, kIdRetry, kIdIgnore};
    case kBoxYesNoCancel: return {kIdYes, kIdNo, kIdCancel};
    case kBoxYesNo: return {kIdYes, kIdNo};
    case kBoxRetryCancel: return {kIdRetry, kIdCancel};
    default: return {kIdOk};
  }
}

int DefaultBoxResult(unsigned type) {
  std::vector<int> buttons = BoxButtons(type);
  // Bits 8 to 11 index the buttons: 0x104 (Yes/No, second default) gives index 1, so kIdNo; an
  // index past the last button gives the first.
  size_t index = (type & 0xF00) >> 8;
  return index < buttons.size() ? buttons[index] : buttons.front();
}

}  // namespace rivadov
