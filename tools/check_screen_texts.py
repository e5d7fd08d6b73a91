#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Rivadov developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Fails when the program's code writes a Chinese text that a person would see.

Every text the window shows comes from the language packs (lang/*.xml). The
code may still hold Chinese words in these places only:
  - the program's own words: the second argument of TextFor(...), used by the
    screen and the log only where no pack holds the key, and lines written
    only to the log (WriteLog);
  - the fallback of ScreenText(...) / ScreenCountText(...) / TextOr(...), shown
    only without any pack;
  - the names of things that are not the program's words: the languages' own
    names, font face names, the share text sent to a sharing service, and the
    input the guide script answers (kGuideInput), and the site scripts'
    interface (src/script is not scanned: texts scripts and their users match).

    check_screen_texts.py [SOURCE_ROOT]
"""
import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
layers = ["core", "browser", "engine", "desktop", "toolkit", "ui"]
whole_files = {
    "src/core/language_packs.cpp",      # the languages' own names
    "src/toolkit/fonts.cpp",     # font face names
    "src/core/share_links.cpp",   # the text a sharing service posts
}
allowed_calls = ("TextFor(", "ScreenText(", "ScreenCountText(", "TextOr(", "WriteLog(", "kLanguages[]", "kVerifyFailedText[]",
                 "kGuideInput[]")
chinese = re.compile(r"[\u3400-\u9fff\uff00-\uffef\u3000-\u303f]")
literal = re.compile(r'"(?:[^"\\]|\\.)*"')


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


failures = 0
for layer in layers:
    folder = os.path.join(root, "src", layer)
    for name in sorted(os.listdir(folder)):
        if not name.endswith((".cpp", ".h")):
            continue
        relative = "src/%s/%s" % (layer, name)
        if relative in whole_files:
            continue
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            code = strip_comments(f.read())
        lines = code.split("\n")
        for number, line in enumerate(lines, 1):
            for match in literal.finditer(line):
                if not chinese.search(match.group(0)):
                    continue
                # The statement the text stands in: this line and the two before.
                context = " ".join(lines[max(0, number - 3):number])
                if any(call in context for call in allowed_calls):
                    continue
                print("%s:%d: a text written in the code, not taken from the language packs: %s"
                      % (relative, number, match.group(0)))
                failures += 1

if failures:
    print("check_screen_texts: %d text(s) to move into the language packs (lang/*.xml)" % failures)
    sys.exit(1)
print("check_screen_texts: every text the window shows comes from the language packs")
