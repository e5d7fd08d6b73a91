// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/input_history.h"

#include <gtest/gtest.h>

#include <map>

#include "core/settings_store.h"

namespace rivadov {
namespace {

using Items = std::vector<std::string>;

// A store in memory.
class MemoryStore : public SettingsStore {
 public:
  std::optional<std::int32_t> ReadInt(const std::string&, const std::string&) override { return std::nullopt; }
  std::optional<std::string> ReadText(const std::string& section, const std::string& key) override {
    auto it = values.find(section + "/" + key);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  void WriteInt(const std::string&, const std::string&, std::int32_t) override {}
  void WriteText(const std::string& section, const std::string& key, const std::string& text) override {
    values[section + "/" + key] = text;
  }
  bool Flush() override { return true; }
  std::map<std::string, std::string> values;
};

TEST(InputHistory, AddingMovesOrInsertsAtTheHead) {
  InputHistory h;
  for (const char* t : {"e", "d", "c", "b", "a"}) h.AddToInputHistory(t);
  EXPECT_EQ(h.Items(), (Items{"a", "b", "c", "d", "e"}));
  EXPECT_TRUE(h.AddToInputHistory("d"));  // at index 3: moved to the head and selected
  EXPECT_EQ(h.Items(), (Items{"d", "a", "b", "c", "e"}));
  EXPECT_FALSE(h.AddToInputHistory("d"));  // already at the head: nothing changes
  EXPECT_EQ(h.Items().size(), 5u);
  EXPECT_FALSE(h.AddToInputHistory("D"));  // exact comparison: a new item
  EXPECT_EQ(h.Items().front(), "D");
}

TEST(InputHistory, AFullListDropsItsOldestItem) {
  InputHistory h;
  for (int i = 0; i < 30; ++i) h.AddToInputHistory("item" + std::to_string(i));
  ASSERT_EQ(h.Items().size(), 30u);
  h.AddToInputHistory("new");
  Items items = h.Items();
  EXPECT_EQ(items.size(), 30u);
  EXPECT_EQ(items.front(), "new");
  EXPECT_EQ(items.back(), "item1");  // item0 dropped
}

TEST(InputHistory, StoredWithSeparatorsAndLoadedTrimmed) {
  MemoryStore store;
  store.values["hist/urls"] = "  first `` second ` ``";
  InputHistory h;
  h.LoadInputHistory(store);
  EXPECT_EQ(h.Items(), (Items{"first", "second"}));
  h.AddToInputHistory("");  // the browser's go command may add an empty text
  h.SaveInputHistory(store);
  EXPECT_EQ(store.values["hist/urls"], "`first`second`");
  InputHistory again;
  again.LoadInputHistory(store);
  EXPECT_EQ(again.Items(), (Items{"first", "second"}));
  // An empty list is stored as an empty text; an absent value is an empty list.
  InputHistory empty;
  empty.SaveInputHistory(store);
  EXPECT_EQ(store.values["hist/urls"], "");
  MemoryStore none;
  empty.LoadInputHistory(none);
  EXPECT_TRUE(empty.Items().empty());
}

TEST(InputHistory, TheObserverSeesEveryChange) {
  InputHistory h;
  std::vector<Items> seen;
  h.SetObserver([&](const Items& items) { seen.push_back(items); });
  h.AddToInputHistory("a");
  h.AddToInputHistory("b");
  h.AddToInputHistory("b");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen.back(), (Items{"b", "a"}));
}

}  // namespace
}  // namespace rivadov
