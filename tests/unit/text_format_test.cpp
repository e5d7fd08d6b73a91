// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text_format.h"

#include <gtest/gtest.h>

namespace rivadov {
namespace {

TEST(FormatText, FillsPlaceholdersInOrder) {
  EXPECT_EQ(FormatText("Found %d albums in %s.", {std::int64_t{12}, std::string("01:05")}), "Found 12 albums in 01:05.");
  EXPECT_EQ(FormatText("%d/%d: %s", {std::int64_t{3}, std::int64_t{7}, std::string("name")}), "3/7: name");
  EXPECT_EQ(FormatText("100%% done", {}), "100% done");
  EXPECT_EQ(FormatText("[%5d|%-4s|%03d]", {std::int64_t{42}, std::string("ab"), std::int64_t{-7}}), "[   42|ab  |-07]");
  EXPECT_EQ(FormatText("%I64d s", {std::int64_t{5000000000}}), "5000000000 s");
}

// Pack texts are user-editable; no format may read what was not passed.
TEST(FormatText, HostileFormatsNeverReadMissingArguments) {
  const std::pair<const char*, const char*> cases[] = {
      {"%s%s%s%s%s", "a"},        // more placeholders than arguments
      {"%n%x%p%f", "%n%x%p%f"},  // conversions that are never filled
      {"%", "%"},
      {"tail %", "tail %"},
      {"%99999999999999d", "a"},  // an absurd width is capped, not allocated
      {"%d", "a"},                 // a text where a number was written
  };
  for (const auto& [format, expected] : cases) {
    std::string out = FormatText(format, {std::string("a")});
    if (std::string(format) == "%99999999999999d") {
      EXPECT_LE(out.size(), 1000u);
      EXPECT_NE(out.find('a'), std::string::npos);
    } else {
      EXPECT_EQ(out, expected) << format;
    }
  }
}

}  // namespace
}  // namespace rivadov
