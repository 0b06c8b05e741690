#!/usr/bin/env bash
# The unit and integration suites under AddressSanitizer + UndefinedBehaviorSanitizer (asan), or
# the suites labelled "tsan" (the web server, the kiosk session and the database layer) under
# ThreadSanitizer (tsan). Any report fails its test; so does a compiler warning. Each build has a
# folder of its own beside the main one. Prints ctest's closing line for each and how long its
# build and its tests took. ORNIS_TEST_JOBS sets how many tests run side by side (3 by default).
#   test-sanitizers.sh [--build-only|--tests-only] [asan|tsan]...   (asan when none is named)
# --build-only and --tests-only let a caller compile one build while another's tests run.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
base="${ORNIS_BUILD_DIR:-$root/build}"
supp="$root/tests/sanitizers"
jobs="${ORNIS_TEST_JOBS:-3}"
cd "$root"
build=1 tests=1
case "${1:-}" in
  --build-only) tests=0; shift ;;
  --tests-only) build=0; shift ;;
esac
kinds=("$@")
[ ${#kinds[@]} -eq 0 ] && kinds=(asan)
rc=0

for kind in "${kinds[@]}"; do
  case "$kind" in
  asan) target=all labels='unit|integration'
    # valgrind cannot run a sanitized program; its case runs in the main build. The leak checker's
    # exit scan crashes among the embedded engine's threads, so leaks are left to that valgrind
    # case; faketime is preloaded before the sanitizer runtime by the midnight tests.
    export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:verify_asan_link_order=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp" ;;
  tsan) target=thread_checked_suites labels=tsan
    # The lock-order detector is off: the embedded engine holds more than the 64 locks it can
    # track and it then stops the program (CHECK failed in sanitizer_deadlock_detector.h).
    export TSAN_OPTIONS="halt_on_error=1:detect_deadlocks=0:suppressions=$supp/tsan.supp" ;;
  *) echo "unknown sanitizer run: $kind"; rc=2; continue ;;
  esac
  dir="$base-$kind"
  if [ "$build" = 1 ]; then
    began=$SECONDS
    rm -f "$dir/ctest-summary.txt"
    bash scripts/configure.sh "$dir" "$kind" >/dev/null || { echo "SANITIZERS: configure failed ($kind)"; rc=1; continue; }
    cmake --build "$dir" --target "$target" || { echo "SANITIZERS: build failed ($kind)"; rc=1; continue; }
    echo "SANITIZERS: $kind build took $((SECONDS - began)) s"
  fi
  if [ "$tests" = 1 ]; then
    began=$SECONDS
    ctest --test-dir "$dir" -L "$labels" -j "$jobs" --no-tests=error --output-on-failure --timeout 900 \
      2>&1 | tee "$dir/ctest-summary.txt"
    [ "${PIPESTATUS[0]}" -eq 0 ] || rc=1
    echo "SANITIZERS: $kind tests took $((SECONDS - began)) s"
  fi
done
exit "$rc"
