#!/usr/bin/env bash
# The long multi-till run: ten tills (each its real Zema pay-driver build and service program, its
# own folder and runtime folder) selling against one store server for half an hour, a price change
# half-way, then every paid sale held against the server field by field.
#   bash bench/kill/multi_till.sh [--tills N] [--seconds S] [--refresh-ms MS] [--verbose] [--dialog-login]
# Prints sales paid, on the server, dropped, merged, identifiers shared; exits non-zero on a fault.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/preset.sh
zema_build_quietly zema_multi_till
args=("$@")
if [ ${#args[@]} -eq 0 ]; then args=(--tills 10 --seconds 1800 --refresh-ms 60000 --verbose --dialog-login); fi
exec build/tests/kill/zema_multi_till "${args[@]}"
