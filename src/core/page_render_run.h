// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the page renderer (the helper program rivadov-render) for one page: the
// programs themselves never load the browser engine for it, and a run that
// never asks for it never starts it.
#pragma once

#include <chrono>
#include <string>

#include "core/net_routines.h"

namespace rivadov {

// The renderer's file name, and the environment variable that names another
// (tests, a build run from elsewhere).
inline constexpr char kPageRendererName[] = "rivadov-render";
inline constexpr char kPageRendererVariable[] = "RIVADOV_RENDER";
// How long the renderer may spend on a page (load plus the quiet spell), and
// how much longer its own start may take before it is ended.
inline constexpr std::chrono::milliseconds kRenderPageTime{20000};
inline constexpr std::chrono::milliseconds kRenderStartTime{25000};

// The renderer to run: $RIVADOV_RENDER when set, else rivadov-render beside
// the running executable. Empty with `why` when there is none to run.
std::string PageRendererPath(std::string* why);

// Renders the page at `url` (http or https) in the renderer and gives its
// answer, one line of ASCII JSON ({"ok":true,"url":...,"html":...,
// "requests":[...]}), in `json`. The cookies of the shared jar that the page's
// host would get (those of a site the person logged in to) are handed over on
// the renderer's standard input, never on its command line. False with the
// reason in `notes->error` when the renderer is missing, fails, says it could
// not render the page, or is stopped (`notes->abandoned`); it is ended when it
// takes longer than its time.
bool RenderPage(const std::string& url, std::string& json, FetchNotes* notes = nullptr,
                const FetchControl& control = {});

}  // namespace rivadov
