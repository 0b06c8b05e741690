#!/usr/bin/env bash
# The unit and integration suites again under AddressSanitizer + UndefinedBehaviorSanitizer
# (asan), or the web and database suites under ThreadSanitizer (tsan). Any report fails its test.
# Each build has a folder of its own beside the main one. Prints ctest's closing line for each.
#   test-sanitizers.sh [asan|tsan]...   (asan when none is named; tsan still reports races in
#   code the sanitizer cannot see into, see tests/sanitizers/tsan.supp, so it is run by hand)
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
        -DORNIS_SANITIZE="$2" -DORNIS_BENCH=OFF >/dev/null
}

for kind in "${kinds[@]}"; do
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
      ctest --test-dir "$dir" -L 'unit|integration' -E 'memcheck' --output-on-failure --timeout 900 \
      2>&1 | tee "$dir/ctest-summary.txt"
    [ "${PIPESTATUS[0]}" -eq 0 ] || rc=1
    ;;
  tsan)
    dir="$base-tsan"
    rm -f "$dir/ctest-summary.txt"
    configure "$dir" thread || { echo "SANITIZERS: configure failed ($kind)"; rc=1; continue; }
    targets=(web_server_test session_test db_layer_test db_documents_test db_statements_test)
    cmake --build "$dir" --target "${targets[@]}" || { echo "SANITIZERS: build failed ($kind)"; rc=1; continue; }
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$supp/tsan.supp" \
      ctest --test-dir "$dir" -R '^(WebServer|WebServerStart|FormModel|LoginTest|LoginHttpTest|KeyboardTest|ListTest|DbLayer|Documents|DocumentsConcurrently|DemoStatements|ColumnCheck|EmptyDatabase)\.' \
      --output-on-failure --timeout 900 2>&1 | tee "$dir/ctest-summary.txt"
    [ "${PIPESTATUS[0]}" -eq 0 ] || rc=1
    ;;
  *) echo "unknown sanitizer run: $kind"; rc=2 ;;
  esac
done
exit "$rc"
