#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Rivadov developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws the guide album's pictures (scripts/guide/*.png) with ImageMagick.
# Run by hand when the texts change; the pictures are committed.
set -euo pipefail
cd "$(dirname "$0")/../scripts/guide"
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
BOLD=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
draw() {  # file, colour, step, title, text
  convert -size 640x400 "gradient:$2-#1d2733" \
    -fill '#ffffff22' -draw 'roundrectangle 40,40 600,360 18,18' \
    -font "$BOLD" -pointsize 96 -fill '#ffffff55' -annotate +60+160 "$3" \
    -font "$BOLD" -pointsize 34 -fill white -annotate +180+150 "$4" \
    -font "$FONT" -pointsize 20 -fill '#e8eef4' -annotate +180+200 "$5" \
    -strip "$1"
}
draw 1.png '#405f7c' 1 'Type an address' $'On the Download page, type a shop or\nalbum address, an account number, or\nthe path of a list file.'
draw 2.png '#3d7c5f' 2 'Get the albums' $'Press "Get albums". The site script that\nknows the address lists its albums\nwith their picture counts and dates.'
draw 3.png '#7c5f3d' 3 'Tick and download' $'Tick the albums you want and press\n"Download". Filters and numbering are\non the Settings page.'
draw 4.png '#5f3d7c' 4 'Find your pictures' $'Each album becomes one folder in the\npicture folder. The folder opens when\nthe download has finished.'
