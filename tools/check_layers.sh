#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Rivadov developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a source file includes a header of a layer it may not use.
#
#   bash tools/check_layers.sh [SOURCE_ROOT]
#
# Each folder under src/ is a layer; a file may include headers of its own layer
# and of the layers listed for it below (the libraries link the same way).
set -euo pipefail

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root/src"

declare -A allowed=(
  [platform]="platform"
  [core]="platform core"
  [script]="platform core script"
  [engine]="platform core script engine"
  [cli]="platform core script engine cli"
  [toolkit]="platform toolkit"
  [browser]="platform core script engine browser"
  [ui]="platform core script engine toolkit browser ui"
  [desktop]="platform core script engine toolkit browser ui desktop"
)

failures=0
for layer in */; do
  layer=${layer%/}
  if [ -z "${allowed[$layer]+set}" ]; then
    echo "check_layers: src/$layer is not a known layer (add it to tools/check_layers.sh)"
    failures=$((failures + 1))
    continue
  fi
  while IFS=: read -r file line text; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([a-z_]+)\/.*/\1/' <<<"$text")
    case " ${allowed[$layer]} " in
      *" $target "*) ;;
      *)
        echo "check_layers: src/$file:$line: the $layer layer includes a header of the $target layer: $text"
        failures=$((failures + 1))
        ;;
    esac
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' -r "$layer" --include='*.h' --include='*.cpp' || true)
done

if [ "$failures" -gt 0 ]; then
  echo "check_layers: $failures include(s) against the layering"
  exit 1
fi
echo "check_layers: every include follows the layering"
