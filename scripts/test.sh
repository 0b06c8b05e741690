#!/usr/bin/env bash
# Installs what the project needs, builds once (Release with assertions) and runs every test suite,
# then the unit and integration suites again under AddressSanitizer + UBSan and the web and
# database suites under ThreadSanitizer (scripts/test-sanitizers.sh). Compiler warnings are
# errors here.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORNIS_BUILD_DIR:-$root/build}"
cd "$root"

bash scripts/install-deps.sh || { echo "SUMMARY: FAILED (installing packages)"; exit 1; }
export ORNIS_WERROR=ON
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORNIS_WERROR=ON || { echo "SUMMARY: FAILED (configure)"; exit 1; }
cmake --build "$build" || { echo "SUMMARY: FAILED (build)"; exit 1; }

log="$build/ctest-summary.txt"
ctest --test-dir "$build" --output-on-failure --timeout 900 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}

# The tree keeps the format of .clang-format: a file that would change fails the run.
if ! git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror 2>"$build/format.txt"; then
  echo "FORMAT: these files differ from .clang-format (run clang-format -i on them):"
  grep -o '^[^:]*' "$build/format.txt" | sort -u
  rc=1
fi

summaries=("$build/ctest-summary.txt")
if [ "${ORNIS_SANITIZERS:-1}" != 0 ]; then
  bash scripts/test-sanitizers.sh asan tsan || rc=1
  summaries+=("$build-asan/ctest-summary.txt" "$build-tsan/ctest-summary.txt")
fi

# One closing line for every run: ctest's counts added up over the main and sanitizer builds.
passed=0 failed=0
for f in "${summaries[@]}"; do
  [ -f "$f" ] || { rc=1; continue; }
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of' "$f" | tail -n 1)
  [ -n "$line" ] || { rc=1; continue; }
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.*, ([0-9]+) tests failed.*/\1/' <<<"$line")
  passed=$((passed + total - bad)); failed=$((failed + bad))
done
[ "$passed" -gt 0 ] || rc=1
if [ "$rc" -eq 0 ]; then
  echo "SUMMARY: $passed passed, $failed failed"
else
  echo "FAILED: $passed passed, $failed failed"
fi
exit "$rc"
