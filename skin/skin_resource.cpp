// SPDX-FileCopyrightText: 2026 the Rivadov developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The skin archive lives in this library's Qt resources (":/skin/skin.zip");
// linking the library makes it available. Nothing else is here.
namespace rivadov {
int SkinResourceLibrary() { return 1; }
}  // namespace rivadov
