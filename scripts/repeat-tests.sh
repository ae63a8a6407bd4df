#!/usr/bin/env bash
# Runs the tests again and again to find those that fail by chance, then prints per test how
# often it ran and failed, and the failure lines seen (QtTest's FAIL!, time-outs).
#
#   scripts/repeat-tests.sh [-n ROUNDS] [-j JOBS] [--load] [--build-dir DIR] [--out DIR] [CTEST ARGS...]
#
#   -n ROUNDS     how often the chosen tests run (default 30)
#   -j JOBS       tests at the same time, as ctest -j (default 2)
#   --load        one busy process beside the run (one core spinning), ended with the run
#   --build-dir   the build folder (default build)
#   --out DIR     where each round's log and JUnit file go (default a new temporary folder)
#   CTEST ARGS    passed on to ctest, e.g. -R 'tst_helpers|tst_store_server' or -E tst_fuzz_targets
#
# Each round is one ctest run over the chosen tests, so every test runs ROUNDS times, failed or
# not, next to different neighbours. Exit status 1 when any run failed.
set -euo pipefail
cd "$(dirname "$0")/.."

rounds=30
jobs=2
load=0
build=build
out=""
ctest_args=()
while [ $# -gt 0 ]; do
    case "$1" in
    -n) rounds="$2"; shift 2 ;;
    -j) jobs="$2"; shift 2 ;;
    --load) load=1; shift ;;
    --build-dir) build="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    -h | --help) sed -n '2,15p' "$0"; exit 0 ;;
    *) ctest_args+=("$1"); shift ;;
    esac
done
case "$rounds" in '' | *[!0-9]*) echo "repeat-tests: -n wants a number" >&2; exit 2 ;; esac
[ -f "$build/CTestTestfile.cmake" ] || { echo "repeat-tests: no tests in $build (build first)" >&2; exit 2; }
[ -n "$out" ] || out="$(mktemp -d "${TMPDIR:-/tmp}/zema-repeat-XXXXXX")"
mkdir -p "$out"

load_pid=""
stop_load() {
    if [ -n "$load_pid" ]; then
        kill "$load_pid" 2>/dev/null || true
        wait "$load_pid" 2>/dev/null || true
        load_pid=""
    fi
}
trap stop_load EXIT
trap 'exit 130' INT TERM
if [ "$load" = 1 ]; then
    # One process keeps one core busy; what else runs on the machine comes on top.
    bash -c 'while :; do :; done' &
    load_pid=$!
fi

echo "repeat-tests: $rounds rounds, -j$jobs$([ "$load" = 1 ] && echo ", one busy process beside"), logs in $out"
start=$(date +%s)
for ((r = 1; r <= rounds; r++)); do
    # A failing round is what we are looking for: go on with the next.
    ctest --test-dir "$build" -j "$jobs" --output-on-failure --output-junit "$out/round-$r.xml" \
        "${ctest_args[@]}" >"$out/round-$r.log" 2>&1 || true
    summary=$(grep -m1 'tests passed' "$out/round-$r.log" || echo 'no summary (see the log)')
    printf 'round %d/%d: %s; load %s\n' "$r" "$rounds" "$summary" "$(cut -d' ' -f1-3 /proc/loadavg)"
done
stop_load
echo "repeat-tests: $(( $(date +%s) - start )) s"

python3 - "$out" "$rounds" <<'EOF'
import collections, glob, os, re, sys
import xml.etree.ElementTree as ET

out, rounds = sys.argv[1], int(sys.argv[2])
runs, fails = collections.Counter(), collections.Counter()
lines = collections.defaultdict(collections.Counter)
for path in sorted(glob.glob(os.path.join(out, "round-*.xml"))):
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError:
        print(f"unreadable: {path}")
        continue
    for case in root.iter("testcase"):
        name = case.get("name")
        if case.get("status") in ("notrun", "disabled"):
            continue
        runs[name] += 1
        if case.find("failure") is None and case.find("error") is None and case.get("status") != "fail":
            continue
        fails[name] += 1
        text = "".join(e.text or "" for e in case.iter("system-out"))
        seen = set()
        for i, line in enumerate(text.splitlines()):
            if re.match(r"(FAIL!|QFATAL|QWARN.*timeout)", line.strip()) or "Timeout" in line:
                # The FAIL! line and its location make the key: the same fault counted once a run.
                rest = text.splitlines()[i + 1:i + 4]
                loc = next((l.strip() for l in rest if "Loc:" in l), "")
                key = line.strip()[:160] + ("  " + loc if loc else "")
                if key not in seen:
                    seen.add(key)
                    lines[name][key] += 1
        if not seen:
            lines[name]["(no FAIL! line: crash or time-out, see the round logs)"] += 1

width = max([len(n) for n in runs] + [4])
print(f"\n{'test':<{width}}  runs  failures")
for name in sorted(runs):
    print(f"{name:<{width}}  {runs[name]:>4}  {fails[name]:>8}")
print(f"{'all':<{width}}  {sum(runs.values()):>4}  {sum(fails.values()):>8}")
for name in sorted(lines):
    print(f"\n{name}: failed {fails[name]} of {runs[name]}")
    for key, n in lines[name].most_common():
        print(f"  {n}x {key}")
sys.exit(1 if fails else 0)
EOF
