#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Rivadov developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws the skin's images with skin_art (Qt's painter) into skin/, and the
# program's icon for the desktop's icon theme into dist/icons/.
#   bash skin/tools/make-images.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${1:-build}
cmake --build "$BUILD_DIR" --target skin_art -j 2
"$BUILD_DIR/skin/skin_art" skin dist/icons
