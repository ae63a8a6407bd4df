#!/usr/bin/env bash
# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer: a Debug build with
# -DZEMA_SANITIZE=ON in build-sanitize/ (a full build of its own), then every test through CTest.
# Leak reports of the system libraries are suppressed by tests/lsan.supp.
# Every process writes its reports to build-sanitize/sanitizer-reports/, also the programs and the
# store server the tests start (their output is not the test's); the script lists them at the end
# and fails when there is one. Extra arguments go to ctest (e.g. -R tst_upload).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/preset.sh
zema_configure sanitize
cmake --build --preset sanitize

reports="$PWD/build-sanitize/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:log_path=$reports/asan"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"
status=0
(cd build-sanitize && ctest --output-on-failure -j2 --timeout 1800 "$@") || status=$?

found=$(find "$reports" -type f | sort)
if [ -n "$found" ]; then
  echo "Sanitizer reports:"
  for f in $found; do
    echo "== $f"
    cat "$f"
  done
  status=1
else
  echo "No sanitizer report."
fi
exit "$status"
