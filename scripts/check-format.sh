#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from the style in .clang-format; --fix formats them in
# place. The style is that of clang-format 14 (Debian 12), which scripts/setup.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
report=$(mktemp)
trap 'rm -f "$report"' EXIT
if ! clang-format --dry-run -Werror "${files[@]}" 2>"$report"; then
  grep -E '^[^ ].*: (error|warning):' "$report" | sed -n '1,20p' >&2
  echo "formatting differs in $(grep -cE ': (error|warning):' "$report") places; run: bash scripts/check-format.sh --fix" >&2
  exit 1
fi
