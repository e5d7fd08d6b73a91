#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Rivadov developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary DESTDIR under /usr and checks the result:
# the file list, the installed rivadov-cli run with a fresh home (its program
# folder must be the user's data folder, filled from /usr/share/rivadov/; it
# measures a picture with the image readers' module), the desktop entry, the
# AppStream metadata, the manual pages and the icons.
#   check_install.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/rivadov-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
fail() { echo "check_install: $*" >&2; exit 1; }

# Under the loosest umask, so that every permission comes from the install rules.
(umask 000 && DESTDIR=$root cmake --install "$build" --prefix /usr) >"$scratch/install.log" || { cat "$scratch/install.log"; fail "cmake --install failed"; }
writable=$(find "$root" -mindepth 1 -perm -o+w ! -type l)
[ -z "$writable" ] || fail "installed with a umask of 000, these are writable by others: $writable"

# Exactly the expected files, nothing more (no tests, no benchmarks).
(cd "$root" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort) >"$scratch/files.txt"
LC_ALL=C sort "$source/tests/install/expected_files.txt" >"$scratch/expected.txt"
diff -u "$scratch/expected.txt" "$scratch/files.txt" || fail "the installed files differ from tests/install/expected_files.txt"

# The installed command-line program, as a new user would run it: no
# RIVADOV_HOME, a fresh home (its name not English), the default XDG folders,
# and the settings an earlier version left at their old place.
home=$scratch/łukasz
old_settings="$home/.config/Local AppWizard-Generated Applications/Rivadov.conf"
settings=$home/.config/Rivadov/rivadov.conf
mkdir -p "$(dirname "$old_settings")"
printf '[main]\nminheight=77\n' >"$old_settings"
chmod 644 "$old_settings"
cli=$root/usr/bin/rivadov-cli
run() { env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 "$@"; }
run "$cli" --help >"$scratch/help.txt" || fail "rivadov-cli --help failed"
grep -q '^Usage: rivadov-cli' "$scratch/help.txt" || fail "unexpected --help output"
run "$cli" list 使用帮助 >"$scratch/list.txt" 2>"$scratch/list.err" || { cat "$scratch/list.err"; fail "rivadov-cli list 使用帮助 failed"; }
grep -q $'^1\t4\t' "$scratch/list.txt" || { cat "$scratch/list.txt" "$scratch/list.err"; fail "the guide album was not listed"; }
# The settings moved once to ~/.config/Rivadov/, private, with the input listed.
[ ! -e "$old_settings" ] || fail "the old settings file $old_settings was not moved"
[ "$(stat -c %a "$settings")" = 600 ] || fail "$settings is not private (mode $(stat -c %a "$settings"))"
grep -q '^minheight=77' "$settings" || fail "$settings lost the old settings: $(cat "$settings")"
grep -q '^urls=使用帮助`' "$settings" || fail "$settings has no input history: $(cat "$settings")"
[ "$(run "$cli" settings minheight)" = main/minheight=77 ] || fail "the moved settings are not read"
folder=$home/.local/share/Rivadov
for file in lang/en.xml lang/zh_CN.xml lang/zh_TW.xml help/index.html script/script.xml script/guide.txt \
            script/guide/1.png; do
  [ -f "$folder/$file" ] || fail "the program folder $folder has no $file"
done
cmp -s "$folder/script/guide.txt" "$root/usr/share/rivadov/scripts/guide.txt" || fail "script/guide.txt differs from the installed one"
[ -z "$(ls -A "$root/usr/bin" | grep -v '^rivadov\(-cli\|-render\)\?$')" ] || fail "the program wrote into its bin/ folder"
# Picture sizes come from Qt's image readers, a module the installed program
# finds in its library folder and loads only when it first measures a picture.
# (A copy at a plain path: the script is GBK, as every script outside the
# catalogue, and would read the bytes of "łukasz" in the path as GBK.)
cp "$folder/script/guide/1.png" "$scratch/guide-1.png"
printf 'print(star.getimagesize(%s))\n' "'$scratch/guide-1.png'" >"$scratch/size.lua"
expected=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%d\t%d" % struct.unpack(">II", d[16:24]))' \
  "$folder/script/guide/1.png")
# (print is the status line, which goes to standard error.)
run "$cli" run-script "$scratch/size.lua" >"$scratch/size.txt" 2>"$scratch/size.err" \
  || { cat "$scratch/size.err"; fail "rivadov-cli run-script failed"; }
grep -qxF "$expected" "$scratch/size.err" \
  || { cat "$scratch/size.txt" "$scratch/size.err"; fail "the installed program could not measure a picture (expected $expected)"; }

# The installed desktop program, offscreen, opens the login page: its browser
# is a module it finds in its library folder and loads only then.
desktop=$root/usr/bin/rivadov
dhome=$scratch/dhome
mkdir -p "$dhome/run"
env -i PATH=/usr/bin:/bin HOME="$dhome" LANG=C.UTF-8 XDG_RUNTIME_DIR="$dhome/run" QT_QPA_PLATFORM=offscreen \
  RIVADOV_TEST_QUIT_AFTER_PAINT=15000 RIVADOV_TEST_LOGIN_PAGE_AFTER_PAINT=1 \
  timeout 60 "$desktop" >"$scratch/desktop.txt" 2>"$scratch/desktop.err" &
desktop_pid=$!
for _ in $(seq 600); do
  grep -q 'browser ready\|no browser' "$scratch/desktop.txt" 2>/dev/null && break
  kill -0 "$desktop_pid" 2>/dev/null || break
  sleep 0.1
done
kill -TERM "$desktop_pid" 2>/dev/null || true
wait "$desktop_pid" || true
grep -q 'browser ready' "$scratch/desktop.txt" \
  || { cat "$scratch/desktop.txt" "$scratch/desktop.err"; fail "the installed rivadov could not load its browser"; }

# Desktop integration.
desktop-file-validate "$root/usr/share/applications/rivadov.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --explain "$root/usr/share/metainfo/io.github.rivadov.Rivadov.metainfo.xml" \
  >"$scratch/appstream.txt" || { cat "$scratch/appstream.txt"; fail "appstreamcli validate"; }
for page in rivadov rivadov-cli; do
  warnings=$(zcat "$root/usr/share/man/man1/$page.1.gz" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "groff warns about $page.1: $warnings"
done
# The window and tray icon (the skin's icon.png) is the theme's 48 px icon.
cmp -s "$source/skin/icon.png" "$root/usr/share/icons/hicolor/48x48/apps/rivadov.png" \
  || fail "the skin's icon.png differs from the installed 48x48 icon"
echo "check_install: ok ($(wc -l <"$scratch/files.txt") files)"
