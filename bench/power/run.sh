#!/usr/bin/env bash
# The long power-cut campaign: first the small writers cut at every op in turn, then the real Zema
# and VerkoIDServices over the power-cut model against the real store server, the power cut at a
# random write or sync of either (or from outside), the till restarted and audited after every
# cut, the ledger drained at the end.
#   bash bench/power/run.sh [CUTS] [--seed N] [--verbose]     (default 1000 cuts)
# Prints the cases, cuts, sales paid, shown paid, lost and doubled, and where the cuts fell;
# exits non-zero when a case or the campaign broke a rule.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/preset.sh
zema_build_quietly zema_power_campaign
cuts=1000
if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then cuts=$1; shift; fi
exec build/tests/power/zema_power_campaign "$cuts" "$@"
