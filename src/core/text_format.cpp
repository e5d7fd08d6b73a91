// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text_format.h"

#include <algorithm>
#include <vector>

namespace rivadov {

// Walks the format once, copying plain bytes and filling each recognised placeholder from the
// arguments in order; extra arguments are ignored. Example: FormatText("%05d|%-4s|", {-42, "ab"})
// gives "-0042|ab  |".
std::string FormatText(std::string_view format, std::initializer_list<FormatArg> argList) {
  std::vector<FormatArg> args(argList);
  size_t next = 0;
  std::string out;
  out.reserve(format.size() + 32);
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // %[-0 +#]*[width][.precision][l|ll|I64]?(d|i|u|s|S)
    size_t j = i + 1;
    // The '+', ' ' and '#' flags are read past and have no effect.
    bool leftAlign = false, zeroPad = false;
    while (j < format.size() && (format[j] == '-' || format[j] == '0' || format[j] == ' ' || format[j] == '+' || format[j] == '#')) {
      if (format[j] == '-') leftAlign = true;
      if (format[j] == '0') zeroPad = true;
      ++j;
    }
    size_t width = 0;
    for (; j < format.size() && format[j] >= '0' && format[j] <= '9'; ++j)
      width = std::min<size_t>(width * 10 + static_cast<size_t>(format[j] - '0'), 999);  // absurd widths are capped
    // Precision digits are skipped and never applied.
    if (j < format.size() && format[j] == '.') {
      ++j;
      while (j < format.size() && format[j] >= '0' && format[j] <= '9') ++j;
    }
    if (format.substr(j, 3) == "I64") j += 3;
    while (j < format.size() && (format[j] == 'l' || format[j] == 'h')) ++j;
    // Only the '%' is copied and i is left where it was, so the flag and width characters after it
    // are copied by the next iterations.
    if (j >= format.size() || std::string_view("diusS").find(format[j]) == std::string_view::npos) {
      out += '%';  // not a conversion we fill: copied as it stands
      continue;
    }
    std::string value;
    // A placeholder past the end of the arguments gets an empty value; width padding is still
    // applied to it.
    if (next < args.size()) {
      const FormatArg& arg = args[next++];
      value = std::holds_alternative<std::int64_t>(arg) ? std::to_string(std::get<std::int64_t>(arg))
                                                         : std::get<std::string>(arg);
    }
    if (value.size() < width) {
      // Zeros pad only a right-aligned value of a non-%s conversion; before a minus sign they go
      // after it, as in "-0042".
      std::string pad(width - value.size(), zeroPad && !leftAlign && format[j] != 's' ? '0' : ' ');
      if (leftAlign) value += pad;
      else if (pad[0] == '0' && !value.empty() && value[0] == '-') value = "-" + pad + value.substr(1);
      else value = pad + value;
    }
    out += value;
    // Leaves i on the conversion letter, so the loop's ++i resumes just after it.
    i = j;
  }
  return out;
}

}  // namespace rivadov
