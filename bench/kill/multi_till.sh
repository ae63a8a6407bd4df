#!/usr/bin/env bash
# The long multi-till run: ten tills (each its real Zema pay-driver build and service program, its
# own folder and runtime folder) selling against one store server for half an hour, a price change
# half-way, then every paid sale held against the server field by field.
#   bash bench/kill/multi_till.sh [--tills N] [--seconds S] [--refresh-ms MS] [--verbose] [--dialog-login]
# Prints sales paid, on the server, dropped, merged, identifiers shared; exits non-zero on a fault.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ ! -f build/build.ninja ]; then
  launcher=()
  if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
fi
cmake --build build -j2 --target zema_multi_till >/dev/null
args=("$@")
if [ ${#args[@]} -eq 0 ]; then args=(--tills 10 --seconds 1800 --refresh-ms 60000 --verbose --dialog-login); fi
exec build/tests/kill/zema_multi_till "${args[@]}"
