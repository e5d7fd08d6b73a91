// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Picture sizes, read with Qt's image readers (PNG, JPEG, GIF, BMP, WebP,
// TIFF, icons, ...). Works without an application object and without a display.
// The readers live in a module of their own that is loaded on first use.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace rivadov {

// Width and height in pixels of the picture file at `path`, taken from its
// header where the format allows (otherwise the picture is decoded). nullopt for
// a missing file, a folder, or a file no reader understands.
std::optional<std::pair<int, int>> ReadImageSize(const std::string& path);

// Empty when the readers' module is loaded (or loads now); else why not.
std::string ImageReaderProblem();

}  // namespace rivadov
