#!/usr/bin/env bash
# Builds the Debian packages zema and zema-store-server into build-package/ (see README,
# "Installing a till"), without the test suite, in a build folder of its own.
# Give the shop's server address as the first argument, e.g.
#   bash scripts/package.sh https://toko.example.id/zema_pc/
# The address stays in that folder's CMake cache for later runs without an argument.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/preset.sh
args=()
if [ $# -ge 1 ]; then args+=(-DZEMA_SERVER_URL="$1"); fi
zema_configure package "${args[@]}"
cmake --build --preset package
ls -1 build-package/*.deb
