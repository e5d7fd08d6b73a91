#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the Rivadov developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""Adds the SPDX copyright and licence lines to every file of the repository
that lacks them, in the comment form of its kind, and names the files it
cannot give a header (those belong in .reuse/dep5). Re-run it after a merge;
the test reuse_lint (`reuse lint`) fails for any file left without.

    python3 tools/spdx_headers.py [--check] [ROOT]

--check only lists the files that lack the lines (exit status 1 when any)."""

import fnmatch
import os
import subprocess
import sys

# Written in two pieces, so that REUSE does not take them for this file's own lines.
TAG = "SPDX" "-"
COPYRIGHT = TAG + "FileCopyrightText: 2026 the Rivadov developers"
LICENCE = TAG + "License-Identifier: GPL-3.0-or-later"

# Comment forms: (start, end) of one comment line.
SLASHES = ("// ", "")
HASH = ("# ", "")
LUA = ("-- ", "")
MARKUP = ("<!-- ", " -->")
ROFF = ('.\\" ', "")

BY_SUFFIX = {
    ".cpp": SLASHES, ".h": SLASHES, ".c": SLASHES,
    ".sh": HASH, ".cmake": HASH, ".supp": HASH, ".py": HASH, ".desktop": HASH,
    ".bash-completion": HASH, ".gitignore": HASH,
    ".lua": LUA,
    ".xml": MARKUP, ".svg": MARKUP, ".qrc": MARKUP, ".html": MARKUP, ".md": MARKUP,
    ".1": ROFF,
}
BY_NAME = {"CMakeLists.txt": HASH, "lintian-overrides": HASH, "run": HASH}
# Site scripts are Lua files named *.txt.
LUA_FOLDERS = ("scripts/",)
# Never given a header: the licence texts and REUSE's own files.
SKIPPED = ("LICENSE", "LICENSES/*", ".reuse/*")


def dep5_patterns(root):
    patterns = []
    try:
        with open(os.path.join(root, ".reuse", "dep5"), encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError:
        return patterns
    inside = False
    for line in lines:
        if line.startswith("Files:"):
            inside = True
            patterns += line[len("Files:"):].split()
        elif inside and line.startswith(" "):
            patterns += line.split()
        else:
            inside = False
    return patterns


def repository_files(root):
    listed = subprocess.run(["git", "-C", root, "ls-files", "--cached", "--others", "--exclude-standard", "-z"],
                            check=True, capture_output=True).stdout.decode("utf-8").split("\0")
    return sorted({name for name in listed if name and os.path.isfile(os.path.join(root, name))})


def comment_form(path):
    name = os.path.basename(path)
    if name in BY_NAME:
        return BY_NAME[name]
    if path.endswith(".txt") and path.startswith(LUA_FOLDERS) and "/" not in path[len("scripts/"):]:
        return LUA
    for suffix, form in BY_SUFFIX.items():
        if name.endswith(suffix):
            return form
    return None


def has_header(text):
    return TAG + "License-Identifier:" in text[:4096]


def with_header(text, form):
    start, end = form
    header = f"{start}{COPYRIGHT}{end}\n{start}{LICENCE}{end}\n"
    lines = text.splitlines(keepends=True)
    at = 0
    # After a first line that must stay first: #!, an XML declaration, a doctype.
    if lines and (lines[0].startswith("#!") or lines[0].startswith("<?xml") or lines[0].lower().startswith("<!doctype")):
        at = 1
    return "".join(lines[:at]) + header + "".join(lines[at:])


def main(argv):
    check = "--check" in argv
    rest = [a for a in argv if a != "--check"]
    root = rest[0] if rest else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    exempt = dep5_patterns(root) + list(SKIPPED)
    missing, unknown, added = [], [], []
    for path in repository_files(root):
        if any(fnmatch.fnmatchcase(path, pattern) for pattern in exempt):
            continue
        full = os.path.join(root, path)
        try:
            with open(full, encoding="utf-8", newline="") as f:
                text = f.read()
        except UnicodeDecodeError:
            unknown.append(path)
            continue
        if has_header(text):
            continue
        form = comment_form(path)
        if form is None:
            unknown.append(path)
            continue
        if check:
            missing.append(path)
            continue
        mode = os.stat(full).st_mode
        with open(full, "w", encoding="utf-8", newline="") as f:
            f.write(with_header(text, form))
        os.chmod(full, mode)
        added.append(path)
    for path in added:
        print(f"spdx_headers: added the lines to {path}")
    for path in missing:
        print(f"spdx_headers: {path} has no SPDX lines")
    for path in unknown:
        print(f"spdx_headers: {path}: no comment form known for it; give it the lines by hand "
              f"or list it in .reuse/dep5")
    return 1 if missing or unknown else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
