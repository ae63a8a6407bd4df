#!/usr/bin/env bash
# Set-up, build, then every test through CTest (preset "default"); extra arguments go to ctest,
# e.g. `bash scripts/test.sh -L fast` or `bash scripts/test.sh -R tst_pricing`.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
ctest --preset default "$@"
