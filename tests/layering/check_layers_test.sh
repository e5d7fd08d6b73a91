#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Rivadov developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The layering check finds what it must: an include of a higher layer, and each
# kind of operating-system use outside the platform layer, a detached thread or
# a process-wide accessor of the program's state; a clean tree passes.
#
#   bash tests/layering/check_layers_test.sh SOURCE_ROOT
set -euo pipefail

root=$1
check="$root/tools/check_layers.sh"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/rivadov-layers-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

make_tree() {
  rm -rf "$scratch/src"
  for layer in platform core script engine cli toolkit browser ui desktop; do mkdir -p "$scratch/src/$layer"; done
  # What the platform layer may do, and what everyone may do.
  cat >"$scratch/src/platform/files.cpp" <<'CPP'
#include <unistd.h>
#include <sys/stat.h>
int Size(const char* p) { struct stat st {}; return ::stat(p, &st) == 0 ? ::open(p, 0) : -1; }
CPP
  cat >"$scratch/src/core/fine.cpp" <<'CPP'
#include <csignal>
#include <cstdio>
#include "platform/files.h"
// ::open(path) in a comment is no call
void Fine() { std::rename("a", "b"); std::raise(SIGSEGV); window->close(); widget.open(); }
CPP
}

failures=0
expect_pass() {
  if ! out=$(bash "$check" "$scratch" 2>&1); then
    echo "check_layers_test: a clean tree failed: $out"
    failures=$((failures + 1))
  fi
}
# expect_fail FILE LINE...: the tree with FILE holding LINE fails, naming FILE.
expect_fail() {
  local file=$1
  shift
  make_tree
  printf '%s\n' "$@" >"$scratch/src/$file"
  if out=$(bash "$check" "$scratch" 2>&1); then
    echo "check_layers_test: not found: src/$file: $*"
    failures=$((failures + 1))
  elif ! grep -q "src/$file:" <<<"$out"; then
    echo "check_layers_test: src/$file is not named: $out"
    failures=$((failures + 1))
  fi
}

make_tree
expect_pass
expect_fail core/up.cpp '#include "engine/engine.h"'
expect_fail core/log.cpp '#include <fcntl.h>'
expect_fail engine/transfers.cpp '#include <sys/stat.h>'
expect_fail engine/transfers.cpp 'bool Real(const char* p, char* out) { return ::realpath(p, out); }'
expect_fail cli/interrupt.cpp 'void On() { sigaction(SIGINT, &action, nullptr); }'
expect_fail desktop/start.cpp 'void Pipe(int* p) { ::pipe2(p, 0); }'
expect_fail ui/menu.cpp 'void* Find() { return ::dlsym(RTLD_DEFAULT, "xcb_intern_atom"); }'
expect_fail script/star.cpp 'int Open(const char* p) { return ::open(p, 0); }'
expect_fail engine/child.cpp 'int Start() { return fork(); }'
expect_fail core/time.cpp 'void Now(std::time_t t, std::tm* tm) { localtime_r(&t, tm); }'
expect_fail browser/root.cpp 'bool Root() { return geteuid() == 0; }'
expect_fail core/exe.cpp 'const char* kSelf = "/proc/self/exe";'
expect_fail engine/tag.cpp 'void Tag(const char* p) { setxattr(p, "user.x", "", 0, 0); }'
expect_fail engine/workers.cpp 'void Start() { std::thread([] {}).detach(); }'
expect_fail platform/process.cpp 'void Reap(std::thread& t) { t.detach(); }'
expect_fail cli/list.cpp 'int Count() { return GetAlbumList().Size(); }'
expect_fail ui/frame.cpp 'bool Busy() { return GetEngineState().listingRunning != 0; }'

if [ "$failures" -gt 0 ]; then
  echo "check_layers_test: $failures case(s) failed"
  exit 1
fi
echo "check_layers_test: every case found"
