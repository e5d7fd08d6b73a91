#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Rivadov developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The test suite's set-up and clean-up of the gallery sites: "start" stops
# whatever an earlier run left in STATE_DIR, empties it and starts the named
# sites there; "stop" stops them.
#
#   fixture.sh start STATE_DIR GALLERY...
#   fixture.sh stop STATE_DIR
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
action=${1:?start or stop}
state=${2:?STATE_DIR}
shift 2
case "$action" in
  start)
    if [ -d "$state" ]; then
      bash "$HERE/galleries.sh" stop "$state" >/dev/null 2>&1 || true
      rm -rf "$state"
    fi
    exec bash "$HERE/galleries.sh" start "$state" "$@" ;;
  stop)
    [ -d "$state" ] || exit 0
    exec bash "$HERE/galleries.sh" stop "$state" ;;
  *) echo "fixture: start or stop, not $action" >&2; exit 2 ;;
esac
