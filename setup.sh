#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the Rivadov developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up a Debian 12 machine for Rivadov (missing packages, configure, build)
# and then runs the program or the whole test suite.
#
#   bash setup.sh run       build, then start the desktop program (without a
#                           display: say so and show the command-line program's help)
#   bash setup.sh test      build, then run every test
#   bash setup.sh build     build only
#   bash setup.sh package   build, then make the Debian package build/rivadov_*.deb
#   bash setup.sh sanitize  build with AddressSanitizer and UndefinedBehaviorSanitizer
#                           (leak checks on) in build-asan/, then run every test
#   bash setup.sh tsan      build with ThreadSanitizer in build-tsan/, then run the
#                           platform, core and command-line tests
#   bash setup.sh fuzz [SECONDS]
#                           build the libFuzzer harnesses with clang in build-fuzz/,
#                           then run each from its seed corpus for SECONDS (60)
#   bash setup.sh galleries build the command-line program, start the real gallery
#                           sites (tests/galleries/) and download each with it
set -euo pipefail

cd "$(dirname "$0")"
ROOT=$(pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
SUPPRESSIONS=$ROOT/tools/sanitizers

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  liblua5.1-0-dev libsqlite3-dev libuchardet-dev libidn2-dev
  libcurl4-openssl-dev libpsl-dev libssl-dev zlib1g-dev ca-certificates
  qt6-base-dev qt6-qpa-plugins qt6-image-formats-plugins libminizip-dev libtinyxml-dev
  qt6-webengine-dev qt6-webchannel-dev qt6-translations-l10n libxcb1-dev
  fonts-wqy-zenhei xdg-utils
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev curl wget
  xvfb xauth xdotool xclip
  desktop-file-utils appstream groff-base python3
  systemd
  reuse
)
# Building the Debian package: dpkg-shlibdeps computes its dependencies; lintian
# checks it.
PACKAGE_PACKAGES=(dpkg-dev file lintian)
# llvm-symbolizer turns the sanitizers' stack addresses into file:line.
SANITIZER_PACKAGES=(llvm)
# clang with its libFuzzer and sanitizer runtimes.
FUZZ_PACKAGES=(clang libclang-rt-14-dev llvm)
# The real gallery sites of tests/galleries/: nginx and Apache (folder listings,
# thumbsup's pages, WordPress), WordPress with php-fpm, php-cli (its installer)
# and MariaDB, thumbsup's image tools (GraphicsMagick, exiftool) and Node.js,
# fgallery (with tificc, which it requires), and Python's imaging library for
# the photo generator. The packages start no service here; the tests start each
# on private folders and ports.
GALLERY_PACKAGES=(nginx apache2 wordpress php8.2-fpm php8.2-cli php8.2-mysql php8.2-gd
                  mariadb-server graphicsmagick libimage-exiftool-perl python3-pil nodejs
                  fgallery liblcms2-utils)

install_missing_packages() {
  local missing=()
  for pkg in "${PACKAGES[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
  fi
}

configure_and_build() {
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$BUILD_DIR" -j "$(nproc)"
}

run_main_job() {
  local home="$BUILD_DIR/home"
  mkdir -p "$home"
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    echo "setup: starting the desktop program (program folder $home)"
    "$BUILD_DIR/src/desktop/rivadov" --home "$home"
  else
    echo "setup: no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so the desktop"
    echo "setup: program cannot open its window; here is the command-line program instead:"
    echo
    "$BUILD_DIR/src/cli/rivadov-cli" --help
  fi
}

run_package() {
  (cd "$BUILD_DIR" && cpack -G DEB)
  local deb
  deb=$(ls -t "$BUILD_DIR"/rivadov_*.deb | head -n 1)
  echo "setup: built $deb"
  echo "setup: install it with: apt-get install $deb"
}

run_tests() {
  ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
}

# What the sanitizers report on, and the system libraries' findings they leave
# out (each line of the suppression files says why). The test programs run at
# build time too (test discovery), so these hold for the build as well.
sanitizer_environment() {
  export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1"
  export LSAN_OPTIONS="suppressions=$SUPPRESSIONS/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$SUPPRESSIONS/ubsan.supp"
  export TSAN_OPTIONS="suppressions=$SUPPRESSIONS/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
}

run_sanitize() {
  local dir=${BUILD_DIR_ASAN:-$ROOT/build-asan}
  sanitizer_environment
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRIVADOV_SANITIZE=address,undefined -DRIVADOV_BUILD_BENCH=OFF
  cmake --build "$dir" -j "$(nproc)"
  ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
}

run_tsan() {
  local dir=${BUILD_DIR_TSAN:-$ROOT/build-tsan}
  sanitizer_environment
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRIVADOV_SANITIZE=thread -DRIVADOV_BUILD_BENCH=OFF
  # Only the core and command-line suites (the build leaves out the desktop ones).
  cmake --build "$dir" -j "$(nproc)" --target platform_tests image_tests core_tests cli_tests
  ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
}

# Each harness runs from a scratch copy of its seed corpus (fuzz/corpus/NAME/),
# so what it learns does not touch the repository. A crash stops the run with
# the input saved in the scratch folder, which is then kept and named.
run_fuzz() {
  local seconds=${1:-60}
  local dir=${BUILD_DIR_FUZZ:-$ROOT/build-fuzz}
  sanitizer_environment
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRIVADOV_FUZZ=ON -DRIVADOV_BUILD_TESTS=OFF -DRIVADOV_BUILD_BENCH=OFF
  cmake --build "$dir" -j "$(nproc)" --target fuzzers
  local scratch
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/rivadov-fuzz-XXXXXX")
  local failed=()
  for corpus in "$ROOT"/fuzz/corpus/*/; do
    local name
    name=$(basename "$corpus")
    mkdir -p "$scratch/$name/corpus" "$scratch/$name/crashes"
    cp -r "$corpus". "$scratch/$name/corpus/"
    echo "setup: fuzzing $name for $seconds s"
    if ! (cd "$scratch/$name" && "$dir/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=20 \
            -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$scratch/$name/crashes/" \
            corpus >"$scratch/$name/log.txt" 2>&1); then
      failed+=("$name")
      tail -n 60 "$scratch/$name/log.txt"
    else
      grep -E '^(stat::number_of_executed_units|stat::new_units_added)' "$scratch/$name/log.txt" || true
    fi
  done
  if [ ${#failed[@]} -gt 0 ]; then
    echo "setup: fuzzing found faults in ${failed[*]}; inputs and logs are in $scratch/NAME/" >&2
    return 1
  fi
  rm -rf "$scratch"
}

# Starts every gallery of tests/galleries/ once (its set-up times are printed),
# downloads each with rivadov-cli from its start page and from one album page,
# and stops them again.
run_galleries() {
  cmake --build "$BUILD_DIR" -j "$(nproc)" --target rivadov-cli
  RIVADOV_CLI="$BUILD_DIR/src/cli/rivadov-cli" GALLERY_NODE_DIR="$BUILD_DIR/galleries/node" \
    bash "$ROOT/tests/galleries/run.sh"
}

case "${1:-}" in
  run)      install_missing_packages; configure_and_build; run_main_job ;;
  test)     install_missing_packages "${GALLERY_PACKAGES[@]}"; configure_and_build; run_tests ;;
  build)    install_missing_packages; configure_and_build ;;
  package)  install_missing_packages "${PACKAGE_PACKAGES[@]}"; configure_and_build; run_package ;;
  sanitize) install_missing_packages "${SANITIZER_PACKAGES[@]}"; run_sanitize ;;
  tsan)     install_missing_packages "${SANITIZER_PACKAGES[@]}"; run_tsan ;;
  fuzz)     install_missing_packages "${FUZZ_PACKAGES[@]}"; run_fuzz "${2:-60}" ;;
  galleries) install_missing_packages "${GALLERY_PACKAGES[@]}"
             cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
             run_galleries ;;
  *) echo "usage: bash setup.sh run|test|build|package|sanitize|tsan|fuzz [SECONDS]|galleries" >&2; exit 2 ;;
esac
