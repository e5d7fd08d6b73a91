#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Rivadov developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Shows that check.sh can pass and can fail: on two quick sites it checks
# stand-ins for the program that fetch from the site's manifest: one that
# stores exactly the originals (must pass, numbered and with needno 0), and
# ones that store a thumbnail too, misname a folder, miss a picture or fail
# (each must fail). Prints "N passed, N failed".
#
#   selftest.sh
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/rivadov-galleries-selftest-XXXXXX")
trap 'bash "$HERE/galleries.sh" stop "$work/state" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
bash "$HERE/galleries.sh" start "$work/state" nginx-autoindex python-listing >/dev/null

# The stand-in: rivadov-cli's arguments; STANDIN_FAULT says what it gets wrong.
cat >"$work/standin" <<'SH'
#!/usr/bin/env bash
set -euo pipefail
needno=1 address="" dir=""
while [ $# -gt 0 ]; do
  case "$1" in
    --home) shift 2 ;;
    --set) needno=${2#needno=}; shift 2 ;;
    download) address=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    *) shift ;;
  esac
done
manifest=$(awk -F'\t' -v a="$address" '$2 == a || $3 == a { print $4; exit }' "$STANDIN_STATE/galleries.tsv")
from_start=$(awk -F'\t' -v a="$address" '$2 == a { print 1; exit }' "$STANDIN_STATE/galleries.tsv")
n=0 k=0 previous="" stored=0
while IFS=$'\t' read -r album file sha url page; do
  [[ $album == \#* ]] && continue
  [ -n "$from_start" ] || [ "$page" = "$address" ] || continue
  if [ "$album" != "$previous" ]; then n=$((n + 1)); k=0; previous=$album; fi
  k=$((k + 1))
  folder=$album target=$file
  if [ "$needno" = 1 ]; then folder=$n.$album; target=$k.$file; fi
  [ "${STANDIN_FAULT:-}" = folder ] && folder="1.Index of /$album"
  [ "${STANDIN_FAULT:-}" = missing ] && [ $k -eq 2 ] && continue
  mkdir -p "$dir/$folder"
  curl -sf -o "$dir/$folder/$target" "$url"
  stored=$((stored + 1))
done <"$manifest"
if [ "${STANDIN_FAULT:-}" = thumbnail ]; then
  head -c 5000 "$dir/$folder/$target" >"$dir/$folder/thumb.jpg"
fi
echo "stand-in: $stored stored"
[ "${STANDIN_FAULT:-}" != status ] || exit 1
SH
chmod +x "$work/standin"

passed=0 failed=0
expect() {  # expect pass|fail FAULT CHECK-ARGS...
  local want=$1 fault=$2 got=pass
  shift 2
  STANDIN_STATE="$work/state" STANDIN_FAULT=$fault RIVADOV_CLI="$work/standin" \
    bash "$HERE/check.sh" "$@" >"$work/out.txt" 2>&1 || got=fail
  if [ "$got" = "$want" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "selftest: check.sh $* with the stand-in (fault: ${fault:-none}) should $want, did $got:"
    cat "$work/out.txt"
  fi
}
for gallery in nginx-autoindex python-listing; do
  for mode in start album; do
    expect pass "" "$work/state" "$gallery" "$mode"
    expect pass "" --needno0 "$work/state" "$gallery" "$mode"
    for fault in thumbnail folder missing status; do
      expect fail "$fault" "$work/state" "$gallery" "$mode"
    done
  done
done
echo "$passed passed, $failed failed"
[ $failed -eq 0 ]
