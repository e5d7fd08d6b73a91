// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Questions to the window system that Qt does not answer.
#pragma once

namespace rivadov {

// Whether a compositing manager runs on an X display: it owns the selection
// _NET_WM_CM_S<screen>. `xcbConnection` is the xcb_connection_t of Qt's X
// plugin; its functions are looked up in the library that plugin loaded, so
// the program does not link X itself. False when anything is missing.
bool X11CompositorRunning(void* xcbConnection, int screen);

}  // namespace rivadov
