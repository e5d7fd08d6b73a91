// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "toolkit/toolkit_log.h"

#include <QtGlobal>

#include <mutex>

namespace rivadov {
namespace {

std::mutex g_hook_lock;

ToolkitLogHook& Hook() {
  // A function-local static, built on first use.
  static ToolkitLogHook hook;
  return hook;
}

}  // namespace

ToolkitLogHook SetToolkitLogHook(ToolkitLogHook hook) {
  std::lock_guard<std::mutex> lock(g_hook_lock);
  ToolkitLogHook old = std::move(Hook());
  Hook() = std::move(hook);
  return old;
}

void ToolkitLog(const QString& text) {
  ToolkitLogHook hook;
  {
    std::lock_guard<std::mutex> lock(g_hook_lock);
    // The hook is copied under the lock and called outside it, so a hook that itself logs or swaps
    // the hook does not deadlock on the mutex.
    hook = Hook();
  }
  if (hook) {
    hook(text);
  } else {
    qWarning("toolkit: %s", qUtf8Printable(text));
  }
}

}  // namespace rivadov
