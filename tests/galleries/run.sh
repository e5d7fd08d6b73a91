#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Rivadov developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Starts the real gallery sites once, downloads each with rivadov-cli from its
# start page and from one album page (check.sh), and stops them again, also
# when interrupted. Prints "N passed, N failed"; exit status 0 when all passed.
#
#   run.sh [GALLERY...]          all sites when none is named
#
# RIVADOV_CLI names the program (default build/src/cli/rivadov-cli),
# GALLERY_NODE_DIR the folder of the npm packages (default build/galleries/node).
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
state=$(mktemp -d "${TMPDIR:-/tmp}/rivadov-galleries-XXXXXX")
keep=0
cleanup() {
  bash "$HERE/galleries.sh" stop "$state" || true
  if [ $keep -eq 1 ]; then
    echo "run: the sites' logs are kept in $state" >&2
  else
    rm -rf "$state"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM
bash "$HERE/galleries.sh" start "$state" "$@" || { keep=1; exit 1; }
bash "$HERE/check.sh" "$state"
