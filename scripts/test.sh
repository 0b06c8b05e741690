#!/usr/bin/env bash
# Installs what the project needs, builds and runs every test suite once:
#   - the programs as they ship (Release with assertions): the browser suites and the memory check;
#   - the unit and integration suites under AddressSanitizer + UBSan, and the web and database
#     suites again under ThreadSanitizer (scripts/test-sanitizers.sh); the ThreadSanitizer build
#     compiles while the AddressSanitizer suites run, and clang-tidy checks while its suites run.
# Compiler warnings are errors in every build; every C++ file keeps the format of .clang-format.
# ORNIS_SANITIZERS=0 runs the unit and integration suites in the plain build instead (a quick
# local run); ORNIS_TEST_JOBS sets how many tests run side by side (3 by default).
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORNIS_BUILD_DIR:-$root/build}"
jobs="${ORNIS_TEST_JOBS:-3}"
cd "$root"
began=$SECONDS
marks=()
mark() { marks+=("TIMING: $1 at $((SECONDS - began)) s"); echo "${marks[-1]}"; }

bash scripts/install-deps.sh || { echo "SUMMARY: FAILED (installing packages)"; exit 1; }
export ORNIS_WERROR=ON
# Every setting this run needs is named, whatever an earlier run.sh left in the cache.
bash scripts/configure.sh "$build" test || { echo "SUMMARY: FAILED (configure)"; exit 1; }
labels='e2e|memcheck'
target=product_suites
if [ "${ORNIS_SANITIZERS:-1}" = 0 ]; then labels='.'; target=all; fi
cmake --build "$build" --target "$target" || { echo "SUMMARY: FAILED (build)"; exit 1; }
mark "plain build done"

log="$build/ctest-summary.txt"
ctest --test-dir "$build" -L "$labels" -j "$jobs" --no-tests=error --output-on-failure --timeout 900 2>&1 |
  tee "$log"
rc=${PIPESTATUS[0]}
why=()
[ "$rc" -eq 0 ] || why+=("plain suites")
mark "plain suites done"

# The tree keeps the format of .clang-format: a file that would change fails the run.
if ! git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror 2>"$build/format.txt"; then
  echo "FORMAT: these files differ from .clang-format (run clang-format -i on them):"
  grep -o '^[^:]*' "$build/format.txt" | sort -u
  rc=1; why+=("format")
fi

summaries=("$build/ctest-summary.txt")
if [ "${ORNIS_SANITIZERS:-1}" != 0 ]; then
  san() { ORNIS_TEST_JOBS="$jobs" bash scripts/test-sanitizers.sh "$@" 2>&1 | tee -a "$build/sanitizers.txt"; }
  rm -f "$build/sanitizers.txt"
  summaries+=("$build-asan/ctest-summary.txt" "$build-tsan/ctest-summary.txt")
  san --build-only asan || { rc=1; why+=("asan build"); }
  mark "asan build done"
  # The AddressSanitizer suites wait on the database, the printer and their timers more than they
  # compute: the ThreadSanitizer build compiles meanwhile, at a lower priority than the tests.
  nice -n 10 bash scripts/test-sanitizers.sh --build-only tsan >"$build/tsan-build.txt" 2>&1 &
  tsan_build=$!
  san --tests-only asan || { rc=1; why+=("asan suites"); }
  mark "asan suites done"
  if wait "$tsan_build"; then
    grep -h '^SANITIZERS' "$build/tsan-build.txt" | tee -a "$build/sanitizers.txt"
    # clang-tidy on the files changed since the tree last landed, with the build that compiled
    # them all, while the ThreadSanitizer suites run.
    nice -n 10 bash scripts/tidy.sh "$build-asan" >"$build/tidy-run.txt" 2>&1 &
    tidy=$!
    san --tests-only tsan || { rc=1; why+=("tsan suites"); }
    mark "tsan suites done"
    wait "$tidy" || { rc=1; why+=("tidy"); }
    cat "$build/tidy-run.txt"
    mark "tidy done"
  else
    tail -n 60 "$build/tsan-build.txt"
    rc=1; why+=("tsan build")
  fi
fi

# One closing line for every run: ctest's counts added up over the plain and sanitizer builds.
passed=0 failed=0
for f in "${summaries[@]}"; do
  [ -f "$f" ] || { rc=1; why+=("no summary in $f"); continue; }
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of' "$f" | tail -n 1)
  [ -n "$line" ] || { rc=1; why+=("no closing line in $f"); continue; }
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.*, ([0-9]+) tests failed.*/\1/' <<<"$line")
  passed=$((passed + total - bad)); failed=$((failed + bad))
done
[ "$passed" -gt 0 ] || { rc=1; why+=("no test ran"); }
# Where the time went, at the end where a short tail of the output still shows it.
printf '%s\n' "${marks[@]}"
grep -h '^SANITIZERS: .* took' "$build/sanitizers.txt" 2>/dev/null
for f in "${summaries[@]}"; do
  [ -f "$f" ] || continue
  echo "SLOWEST in $(basename "$(dirname "$f")"):"
  grep -E '^ *[0-9]+/[0-9]+ Test +#' "$f" | sed -E 's/^.*Test +#[0-9]+: ([^ ]+).* ([0-9.]+) sec$/  \2 s \1/' |
    sort -rn | head -n 5
done
# The failed tests by name, from each build's ctest list, where a short tail still shows them.
for f in "${summaries[@]}"; do
  [ -f "$f" ] || continue
  names=$(sed -n '/The following tests FAILED:/,$p' "$f" | grep -E '^[[:space:]]+[0-9]+ - ' || true)
  [ -z "$names" ] || { echo "FAILED in $(basename "$(dirname "$f")"):"; echo "$names"; }
done
echo "TIMING: whole run $((SECONDS - began)) s"
if [ "$rc" -eq 0 ]; then
  echo "SUMMARY: $passed passed, $failed failed"
else
  reasons=$(IFS=,; echo "${why[*]:-unknown}")
  echo "FAILED: $passed passed, $failed failed (failing: ${reasons//,/, })"
fi
exit "$rc"
