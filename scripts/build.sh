#!/usr/bin/env bash
# Configures (CMake preset "default") and builds everything into build/ (the till folder is build/till).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/preset.sh
zema_configure default
cmake --build --preset default
