#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Rivadov developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Downloads a real gallery with rivadov-cli and compares what was stored with
# the site's manifest: every original byte for byte (sha256) under the name the
# site serves it, in one folder per album, and nothing else. With the default
# numbering a folder is N.<album name> and a picture K.<file name>; with
# --needno0 (the needno setting 0) they are <album name> and <file name>.
#
#   check.sh [--needno0] [--keep] STATE_DIR GALLERY start|album
#   check.sh [--needno0] STATE_DIR      every running gallery, from both pages
#
# STATE_DIR is the folder given to "galleries.sh start". "start" downloads
# from the site's start page (all 3 albums expected), "album" from the page
# of the album "Été à Paris" (its 8 photos expected). The program is
# $RIVADOV_CLI (default build/src/cli/rivadov-cli); each run has its own
# temporary program folder (--home) and picture folder, removed afterwards
# unless --keep. Exit status 0 when every check passed.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$HERE/../.." && pwd)
CLI=${RIVADOV_CLI:-$ROOT/build/src/cli/rivadov-cli}
PYTHON=/usr/bin/python3
NEEDNO=1
KEEP=0
while [ $# -gt 0 ]; do
  case "$1" in
    --needno0) NEEDNO=0; shift ;;
    --keep) KEEP=1; shift ;;
    *) break ;;
  esac
done

[ -x "$CLI" ] || { echo "check: no program at $CLI (build the rivadov-cli target)" >&2; exit 2; }

check_one() {  # check_one STATE GALLERY MODE; prints a report, returns 0 when it passed
  local state=$1 gallery=$2 mode=$3
  local row start album manifest
  row=$(awk -F'\t' -v g="$gallery" '$1 == g' "$state/galleries.tsv")
  [ -n "$row" ] || { echo "check: $gallery is not running in $state" >&2; return 2; }
  IFS=$'\t' read -r _ start album manifest _ <<<"$row"
  local address=$start
  [ "$mode" = album ] && address=$album
  local work
  work=$(mktemp -d "${TMPDIR:-/tmp}/rivadov-gallery-check-XXXXXX")
  mkdir -p "$work/home" "$work/pictures"
  local status=0
  "$CLI" --home "$work/home" --set "needno=$NEEDNO" download "$address" --dir "$work/pictures" \
    >"$work/output.txt" 2>&1 || status=$?
  local result=0
  "$PYTHON" - "$manifest" "$mode" "$album" "$work/pictures" "$NEEDNO" <<'PY' || result=$?
import hashlib, os, re, sys
manifest, mode, album_url, pictures, needno = sys.argv[1:]
expected = {}            # album -> {file name: sha256}
for line in open(manifest, encoding="utf-8"):
    if line.startswith("#") or not line.strip():
        continue
    album, name, sha, url, page = line.rstrip("\n").split("\t")
    if mode == "start" or page == album_url:
        expected.setdefault(album, {})[name] = sha
by_sha = {sha: (album, name) for album, files in expected.items() for name, sha in files.items()}

def size_of(path):
    try:
        from PIL import Image
        with Image.open(path) as img:
            return "%dx%d" % img.size
    except Exception:
        return "not a picture"

problems, others, folders = [], [], []
found = {}               # (album, name) -> where it was stored
for dirpath, dirnames, filenames in os.walk(pictures):
    dirnames.sort()
    rel = os.path.relpath(dirpath, pictures)
    if rel != ".":
        folders.append(rel)
    for f in sorted(filenames):
        path = os.path.join(dirpath, f)
        with open(path, "rb") as fh:
            sha = hashlib.sha256(fh.read()).hexdigest()
        relpath = os.path.normpath(os.path.join(rel, f))
        if sha in by_sha:
            found.setdefault(by_sha[sha], []).append(relpath)
        else:
            others.append("%s (%d bytes, %s)" % (relpath, os.path.getsize(path), size_of(path)))

# Folders: one per album, named N.<album> (or <album>), nothing deeper.
pattern = re.compile(r"^([0-9]+)\.(.*)$") if needno == "1" else re.compile(r"^()(.*)$")
folder_of = {}
for rel in folders:
    m = pattern.match(rel)
    if "/" in rel or not m or m.group(2) not in expected:
        problems.append("folder %r is not one of %s" % (rel, sorted(
            ("N." if needno == "1" else "") + a for a in expected)))
    elif m.group(2) in folder_of:
        problems.append("album %r has two folders: %r and %r" % (m.group(2), folder_of[m.group(2)], rel))
    else:
        folder_of[m.group(2)] = rel
for album in expected:
    if album not in folder_of:
        problems.append("no folder for album %r" % album)

originals = sum(1 for k in found)
total = sum(len(files) for files in expected.values())
for album, files in expected.items():
    for name in files:
        where = found.get((album, name))
        folder = folder_of.get(album, ("N." if needno == "1" else "") + album)
        # With the default numbering a picture is stored as K.<name>.
        right = [w for w in where or [] if os.path.dirname(w) == folder and
                 pattern.match(os.path.basename(w)) and
                 pattern.match(os.path.basename(w)).group(2) == name]
        if not where:
            problems.append("original %s/%s not stored" % (album, name))
        elif not right:
            problems.append("original %s/%s stored as %s, expected %s/%s%s" % (
                album, name, where[0], folder, "K." if needno == "1" else "", name))
        elif len(where) > 1:
            problems.append("original %s/%s stored %d times: %s" % (album, name, len(where), where))
for other in others:
    problems.append("other file: " + other)

print("  originals stored: %d of %d; other files: %d; folders: %s" % (
    originals, total, len(others), ", ".join(repr(f) for f in folders) or "none"))
for p in problems[:40]:
    print("  - " + p)
if len(problems) > 40:
    print("  - ... and %d more" % (len(problems) - 40))
sys.exit(1 if problems else 0)
PY
  echo "  program: exit status $status; last line: $(tail -n 1 "$work/output.txt")"
  if [ "$status" -ne 0 ]; then
    echo "  - the program failed (exit status $status)"
    result=1
  fi
  if [ $KEEP -eq 1 ]; then
    echo "  kept in $work"
  else
    rm -rf "$work"
  fi
  return $result
}

if [ $# -eq 3 ]; then
  echo "$2 from the $3 page:"
  check_one "$1" "$2" "$3"
elif [ $# -eq 1 ]; then
  passed=0 failed=0
  for gallery in $(awk -F'\t' '!/^#/ { print $1 }' "$1/galleries.tsv"); do
    for mode in start album; do
      echo "$gallery from the $mode page:"
      if check_one "$1" "$gallery" "$mode"; then
        echo "  PASSED"; passed=$((passed + 1))
      else
        echo "  FAILED"; failed=$((failed + 1))
      fi
    done
  done
  echo "$passed passed, $failed failed"
  [ $failed -eq 0 ]
else
  echo "usage: check.sh [--needno0] [--keep] STATE_DIR [GALLERY start|album]" >&2
  exit 2
fi
