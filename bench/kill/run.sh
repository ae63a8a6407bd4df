#!/usr/bin/env bash
# The long kill campaign: the real Zema and VerkoIDServices killed with SIGKILL at random moments
# against the real store server, audited after every kill, the ledger drained at the end.
#   bash bench/kill/run.sh [KILLS] [--seed N] [--verbose]     (default 1000 kills)
# Prints kills, sales paid, lost and doubled; exits non-zero when a sale was lost or doubled or
# any other rule broke. About 1.5 s a kill on an idle machine.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ ! -f build/build.ninja ]; then
  launcher=()
  if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
fi
cmake --build build -j2 --target zema_kill_campaign >/dev/null
kills=1000
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then kills=$1; shift; fi
exec build/tests/kill/zema_kill_campaign "$kills" "$@"
