#!/usr/bin/env bash
# Builds the Debian packages zema and zema-store-server into build/ (see README, "Installing a till").
# Give the shop's server address as the first argument, e.g.
#   bash scripts/package.sh https://toko.example.id/zema_pc/
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if [ $# -ge 1 ]; then
  cmake -S . -B build -DZEMA_SERVER_URL="$1" >/dev/null
fi
bash scripts/build.sh
cmake --build build --target package
ls -1 build/*.deb
