// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/window_system.h"

#include <dlfcn.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace rivadov {

// Tells whether a compositing manager runs on the given screen by asking whether the selection
// _NET_WM_CM_S<screen> has an owner; any failure along the way answers false.
bool X11CompositorRunning(void* xcbConnection, int screen) {
  auto* connection = static_cast<xcb_connection_t*>(xcbConnection);
  if (!connection) return false;
  using Intern = xcb_intern_atom_cookie_t (*)(xcb_connection_t*, uint8_t, uint16_t, const char*);
  using InternReply = xcb_intern_atom_reply_t* (*)(xcb_connection_t*, xcb_intern_atom_cookie_t, xcb_generic_error_t**);
  using Owner = xcb_get_selection_owner_cookie_t (*)(xcb_connection_t*, xcb_atom_t);
  using OwnerReply = xcb_get_selection_owner_reply_t* (*)(xcb_connection_t*, xcb_get_selection_owner_cookie_t,
                                                         xcb_generic_error_t**);
  // The xcb functions are looked up among the symbols already loaded instead of being linked, so a
  // process without libxcb simply gets false.
  auto intern = reinterpret_cast<Intern>(::dlsym(RTLD_DEFAULT, "xcb_intern_atom"));
  auto internReply = reinterpret_cast<InternReply>(::dlsym(RTLD_DEFAULT, "xcb_intern_atom_reply"));
  auto owner = reinterpret_cast<Owner>(::dlsym(RTLD_DEFAULT, "xcb_get_selection_owner"));
  auto ownerReply = reinterpret_cast<OwnerReply>(::dlsym(RTLD_DEFAULT, "xcb_get_selection_owner_reply"));
  if (!intern || !internReply || !owner || !ownerReply) return false;
  // Screen 0 gives "_NET_WM_CM_S0".
  const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
  // only_if_exists is 1, so no atom is created: a name the server has never seen comes back as
  // XCB_ATOM_NONE, and then nothing can own it.
  xcb_intern_atom_reply_t* atom = internReply(connection, intern(connection, 1, name.size(), name.c_str()), nullptr);
  if (!atom) return false;
  const xcb_atom_t selection = atom->atom;
  // xcb replies are allocated for the caller, who releases them with free.
  std::free(atom);
  if (selection == XCB_ATOM_NONE) return false;
  xcb_get_selection_owner_reply_t* reply = ownerReply(connection, owner(connection, selection), nullptr);
  if (!reply) return false;
  const bool owned = reply->owner != XCB_WINDOW_NONE;
  std::free(reply);
  return owned;
}

}  // namespace rivadov
