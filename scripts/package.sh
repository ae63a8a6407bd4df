#!/usr/bin/env bash
# Builds the Debian packages zema and zema-store-server into build-package/ (see README,
# "Installing a till"), without the test suite, in a build folder of its own.
# Give the shop's server address as the first argument, e.g.
#   bash scripts/package.sh https://toko.example.id/zema_pc/
# The address stays in that folder's CMake cache for later runs without an argument.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=build-package
args=(-DZEMA_BUILD_TESTS=OFF)
if [ $# -ge 1 ]; then args+=(-DZEMA_SERVER_URL="$1"); fi
# ccache, where installed, makes rebuilds cheap; the build does not need it.
if command -v ccache >/dev/null 2>&1; then args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${args[@]}" >/dev/null
cmake --build "$build" --target package -j2
ls -1 "$build"/*.deb
