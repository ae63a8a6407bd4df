#!/usr/bin/env bash
# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer: a Debug build with
# -DZEMA_SANITIZE=ON in build-sanitize/ (a full build of its own), then every test through CTest.
# Leak reports of the system libraries are suppressed by tests/lsan.supp.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake --preset sanitize "${launcher[@]}" >/dev/null
cmake --build --preset sanitize
ctest --preset sanitize "$@"
