#!/usr/bin/env bash
# Set-up, build, then start the cashier program from the till folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
cd build/till
exec ./Zema
