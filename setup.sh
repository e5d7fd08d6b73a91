#!/usr/bin/env bash
# Sets up a Debian 12 machine for Rivadov (missing packages, configure, build)
# and then runs the program or the whole test suite.
#
#   bash setup.sh run    build, then start the desktop program (without a
#                        display: say so and show the command-line program's help)
#   bash setup.sh test   build, then run every test
#   bash setup.sh build  build only
set -euo pipefail

cd "$(dirname "$0")"
ROOT=$(pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  liblua5.1-0-dev libsqlite3-dev
  libcurl4-openssl-dev libssl-dev zlib1g-dev ca-certificates
  qt6-base-dev qt6-qpa-plugins qt6-image-formats-plugins libminizip-dev libtinyxml-dev
  fonts-wqy-zenhei xdg-utils
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev curl wget
  xvfb xauth
)

install_missing_packages() {
  local missing=()
  for pkg in "${PACKAGES[@]}"; do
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
    "$BUILD_DIR/src/gui/rivadov" --home "$home"
  else
    echo "setup: no display (neither DISPLAY nor WAYLAND_DISPLAY is set), so the desktop"
    echo "setup: program cannot open its window; here is the command-line program instead:"
    echo
    "$BUILD_DIR/src/cli/rivadov-cli" --help
  fi
}

run_tests() {
  ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
}

case "${1:-}" in
  run)   install_missing_packages; configure_and_build; run_main_job ;;
  test)  install_missing_packages; configure_and_build; run_tests ;;
  build) install_missing_packages; configure_and_build ;;
  *) echo "usage: bash setup.sh run|test|build" >&2; exit 2 ;;
esac
