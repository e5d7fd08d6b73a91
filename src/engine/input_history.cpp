// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/input_history.h"

#include <algorithm>

#include "core/settings_store.h"
#include "core/text_helpers.h"

namespace rivadov {

void InputHistory::LoadInputHistory(SettingsStore& store) {
  // A missing key reads as empty text, which gives an empty list.
  std::string stored = store.ReadText("hist", "urls").value_or(std::string());
  std::vector<std::string> items;
  for (const std::string& piece : SplitText(stored, std::string(1, kSeparator))) {
    std::string item = TrimText(piece);
    if (!item.empty()) items.push_back(item);
  }
  {
    std::lock_guard lock(mutex_);
    items_ = std::move(items);
  }
  Notify();
}

bool InputHistory::AddToInputHistory(const std::string& text) {
  bool selected = false;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find(items_.begin(), items_.end(), text);
    // When the text is already at the head, nothing changes, no one is notified and the result is
    // false. The empty check is needed because begin equals end on an empty list.
    if (it == items_.begin() && !items_.empty()) return false;
    if (it != items_.end()) {
      items_.erase(it);
      selected = true;
    } else if (items_.size() >= kMaxItems) {
      // A new text on a full list drops the oldest item, at the back.
      items_.pop_back();
    }
    items_.insert(items_.begin(), text);
  }
  Notify();
  return selected;
}

void InputHistory::SaveInputHistory(SettingsStore& store) const {
  std::string value;
  {
    std::lock_guard lock(mutex_);
    // Every item is followed by the separator, as in "a`b`"; on loading, the empty last piece is
    // dropped.
    for (const std::string& item : items_) value += item + kSeparator;
  }
  store.WriteText("hist", "urls", value);
  store.Flush();
}

std::vector<std::string> InputHistory::Items() const {
  std::lock_guard lock(mutex_);
  return items_;
}

void InputHistory::RestoreItems(std::vector<std::string> items) {
  {
    std::lock_guard lock(mutex_);
    items_ = std::move(items);
  }
  Notify();
}

void InputHistory::SetObserver(std::function<void(const std::vector<std::string>&)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

void InputHistory::Notify() {
  // Copies are taken under the lock and the observer is called outside it. The observer can
  // therefore call Items() without locking the same mutex again.
  std::function<void(const std::vector<std::string>&)> observer;
  std::vector<std::string> items;
  {
    std::lock_guard lock(mutex_);
    observer = observer_;
    items = items_;
  }
  if (observer) observer(items);
}

}  // namespace rivadov
