#!/usr/bin/env bash
# Builds the benchmarks and runs each with its default sizes; ends with every goal's summary line.
# The absolute times move with the machine's load; the ratios against each benchmark's own
# baseline, measured in the same run, are the figures that hold. Takes some minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/preset.sh
# The startup benchmark starts the real program, so it is built too.
zema_build_quietly benchmarks Zema

log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "load: $(uptime)" | tee -a "$log"
for b in scan/bench_scan commit/bench_commit search/bench_search download/bench_download upload/bench_upload load/bench_load startup/bench_startup checkout/bench_checkout ipc/bench_ipc; do
  exe=build/bench/$b
  if [ ! -x "$exe" ]; then
    echo "== $(basename "$b"): not built (Google Benchmark missing?)" | tee -a "$log"
    continue
  fi
  echo "== $(basename "$b")" | tee -a "$log"
  "$exe" 2>&1 | tee -a "$log" || echo "goal $(basename "$b"): failed to run (goal: a run) missed" | tee -a "$log"
done
echo
echo "== summary"
grep '^goal ' "$log" || echo "no goal lines"
