// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The Input history: the inputs the user listed albums for or opened in the
// browser, most recent first, at most 30, stored as "urls" of section "hist"
// with every item followed by a grave accent.
//
// The rules live here; the desktop program's combo box and the command line
// both use this one model (a window listens with SetObserver).
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace rivadov {

class SettingsStore;

class InputHistory {
 public:
  static constexpr std::size_t kMaxItems = 30;
  static constexpr char kSeparator = '`';

  // Replaces the items with those of the store (trimmed, empty pieces dropped).
  void LoadInputHistory(SettingsStore& store);
  // Puts the text at the head. Returns true when index 0 became selected (the
  // text was already in the list below the head), which puts it into the input box.
  bool AddToInputHistory(const std::string& text);
  void SaveInputHistory(SettingsStore& store) const;

  std::vector<std::string> Items() const;
  // Puts back the items Items() gave: a run that must leave no trace (a
  // script's tests) undoes what its listings added.
  void RestoreItems(std::vector<std::string> items);

  // Called after every change, on the thread that made it (the window's).
  void SetObserver(std::function<void(const std::vector<std::string>&)> observer);

 private:
  void Notify();

  mutable std::mutex mutex_;
  std::vector<std::string> items_;
  std::function<void(const std::vector<std::string>&)> observer_;
};

}  // namespace rivadov
