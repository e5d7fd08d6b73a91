// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps every shared object loaded so far mapped until the process ends.
//
// LeakSanitizer's check at exit walks every thread's thread-local storage,
// including the blocks of modules loaded with dlopen. When a module with
// thread-local variables (libjpeg under Qt's image plugins, for one) has been
// unloaded meanwhile, its block is gone and the walk faults ("Tracer caught
// signal 11"): the check itself ends, and the test fails without a leak. A
// test program calls this after its tests, before the application object
// unloads its plugins.
#pragma once

namespace rivadov::test {

void KeepLoadedModulesUntilExit();

}  // namespace rivadov::test
