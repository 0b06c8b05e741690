#!/usr/bin/env bash
# The unit and integration suites again under AddressSanitizer + UndefinedBehaviorSanitizer
# (asan), or the web and database suites under ThreadSanitizer (tsan). Any report fails its test.
# Each build has a folder of its own beside the main one. Prints ctest's closing line for each
# and how long the run took. Warnings stay warnings here: the main build (ORNIS_WERROR) gates them.
#   test-sanitizers.sh [asan|tsan]...   (asan when none is named)
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
base="${ORNIS_BUILD_DIR:-$root/build}"
supp="$root/tests/sanitizers"
cd "$root"
kinds=("$@")
[ ${#kinds[@]} -eq 0 ] && kinds=(asan)
rc=0

configure() {  # folder sanitizers
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g1 \
        -DORNIS_SANITIZE="$2" -DORNIS_BENCH=OFF -DORNIS_WERROR=OFF >/dev/null
}

for kind in "${kinds[@]}"; do
  began=$SECONDS
  case "$kind" in
  asan)
    dir="$base-asan"
    rm -f "$dir/ctest-summary.txt"
    configure "$dir" address,undefined || { echo "SANITIZERS: configure failed ($kind)"; rc=1; continue; }
    cmake --build "$dir" || { echo "SANITIZERS: build failed ($kind)"; rc=1; continue; }
    # valgrind cannot run a sanitized program; its case runs in the main build. The leak checker's
    # exit scan crashes among the embedded engine's threads, so leaks are left to that valgrind
    # case; faketime is preloaded before the sanitizer runtime by the midnight tests.
    ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:verify_asan_link_order=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp" \
      ctest --test-dir "$dir" -L 'unit|integration' -E 'memcheck' --no-tests=error --output-on-failure --timeout 900 \
      2>&1 | tee "$dir/ctest-summary.txt"
    [ "${PIPESTATUS[0]}" -eq 0 ] || rc=1
    ;;
  tsan)
    dir="$base-tsan"
    rm -f "$dir/ctest-summary.txt"
    configure "$dir" thread || { echo "SANITIZERS: configure failed ($kind)"; rc=1; continue; }
    # The web server, the kiosk session behind it and the database layer, where requests,
    # workers and attachments run side by side: every suite of these five programs.
    targets=(web_server_test session_test db_layer_test db_documents_test db_statements_test)
    suites='WebServer|WebServerStart|WebGuard|HostCheck|FormModel|EventPaths|LoginTest|GuardedLoginTest'
    suites+='|LoginHttpTest|KeyboardTest|ListTest|EventPathsTest|DbLayer|Documents|DocumentsConcurrently'
    suites+='|DemoStatements|ColumnCheck|EmptyDatabase'
    cmake --build "$dir" --target "${targets[@]}" || { echo "SANITIZERS: build failed ($kind)"; rc=1; continue; }
    # The lock-order detector is off: the embedded engine holds more than the 64 locks it can
    # track and it then stops the program (CHECK failed in sanitizer_deadlock_detector.h).
    TSAN_OPTIONS="halt_on_error=1:detect_deadlocks=0:suppressions=$supp/tsan.supp" \
      ctest --test-dir "$dir" -R "^([A-Za-z]+/)?($suites)\\." --no-tests=error --output-on-failure \
      --timeout 900 2>&1 | tee "$dir/ctest-summary.txt"
    [ "${PIPESTATUS[0]}" -eq 0 ] || rc=1
    ;;
  *) echo "unknown sanitizer run: $kind"; rc=2 ;;
  esac
  echo "SANITIZERS: $kind took $((SECONDS - began)) s (build and tests)"
done
exit "$rc"
