#!/usr/bin/env bash
# Builds the fuzz targets (a clang project of their own, beside the GCC build) and runs each for a
# bounded time, starting from its seed corpus in tests/fuzz/corpus/<target>/.
#
#   tests/fuzz/run.sh [--build-dir DIR] [SECONDS] [TARGET...]
#
# SECONDS per target (default 60; 0 replays the seed corpus once, the same inputs every run, as
# the test suite does); TARGET names (default all): reply master_page settings ipc
# receipt store_request store_ledger. Inputs the fuzzer finds interesting are kept in
# DIR/work/<target>/ (the seed corpus in the repo stays as it is), so a later run goes on from
# them; a crash or broken property leaves its input in DIR/findings/<target>/ and the log in
# DIR/logs/<target>.log. Prints executions and findings per target; exits 1 when any target found
# something.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$root/build-fuzz"
if [ "${1:-}" = "--build-dir" ]; then
  build="$(mkdir -p "$2" && cd "$2" && pwd)"
  shift 2
fi
seconds="${1:-60}"
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(reply master_page settings ipc receipt store_request store_ledger)

launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
fi
cmake --build "$build" -j2 >"$build/build.log" 2>&1 || { cat "$build/build.log"; exit 1; }

# Leaks of the system libraries (Qt's one-time allocations) are not findings of ours.
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

found=0
printf '%-14s %12s %9s  %s\n' target executions findings seconds
for t in "${targets[@]}"; do
  work="$build/work/$t" findings="$build/findings/$t" log="$build/logs/$t.log"
  mkdir -p "$work" "$findings" "$(dirname "$log")"
  # Slow inputs are noted by libFuzzer too; crashes, leaks, time-outs and memory blow-ups count.
  count() { find "$findings" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l; }
  before=$(count)
  status=0
  # Absolute paths: a target may work in a folder of its own.
  if [ "$seconds" = 0 ]; then
    # Only the seeds, nothing new: a run that passes once passes every time.
    mode=(-runs=0 "$here/corpus/$t")
  else
    mode=(-max_total_time="$seconds" "$work" "$here/corpus/$t")
  fi
  "$build/fuzz_$t" "${mode[@]}" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$findings/" >"$log" 2>&1 || status=$?
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  new=$(( $(count) - before ))
  if [ "$status" -ne 0 ] && [ "$new" -eq 0 ]; then new=1; fi
  printf '%-14s %12s %9s  %s\n' "$t" "${execs:-?}" "$new" "$seconds"
  if [ "$new" -gt 0 ]; then
    found=1
    { grep -E 'ERROR|property failed|runtime error|SUMMARY' "$log" || true; } | head -5 | sed 's/^/    /'
    echo "    log: $log"
  fi
done
exit $found
