#!/usr/bin/env bash
# The long kill campaign: the real Zema and VerkoIDServices killed with SIGKILL at random moments
# against the real store server, audited after every kill, the ledger drained at the end.
#   bash bench/kill/run.sh [KILLS] [--seed N] [--verbose]     (default 1000 kills)
# Prints kills, sales paid, lost and doubled; exits non-zero when a sale was lost or doubled or
# any other rule broke. About 1.5 s a kill on an idle machine.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/preset.sh
zema_build_quietly zema_kill_campaign
kills=1000
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then kills=$1; shift; fi
exec build/tests/kill/zema_kill_campaign "$kills" "$@"
