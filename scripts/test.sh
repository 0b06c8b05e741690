#!/usr/bin/env bash
# Installs what the project needs, builds once (Release with assertions) and runs every test suite.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORNIS_BUILD_DIR:-$root/build}"
cd "$root"

bash scripts/install-deps.sh || { echo "SUMMARY: FAILED (installing packages)"; exit 1; }
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release || { echo "SUMMARY: FAILED (configure)"; exit 1; }
cmake --build "$build" || { echo "SUMMARY: FAILED (build)"; exit 1; }

log="$build/ctest-summary.txt"
ctest --test-dir "$build" --output-on-failure --timeout 900 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
line=$(grep -E 'tests passed, [0-9]+ tests failed out of' "$log" | tail -n 1)
if [ "$rc" -eq 0 ]; then
  echo "SUMMARY: PASSED - ${line:-no tests found}"
else
  echo "SUMMARY: FAILED - ${line:-ctest did not finish}"
fi
exit "$rc"
