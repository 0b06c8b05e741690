#!/usr/bin/env bash
# The README's two commands share one build folder: run.sh's configure then test.sh's, and the
# other way round, must each leave the folder set up for its own purpose (tests built or not,
# no sanitizer, warnings as errors only for the tests).
set -uo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

value() { sed -n "s/^$1:[A-Z]*=//p" "$work/build/CMakeCache.txt"; }
expect() {  # after key wanted
  local got
  got="$(value "$2")"
  if [ "$got" != "$3" ]; then
    echo "after $1: $2 is '$got', expected '$3'"
    failures=$((failures + 1))
  fi
}
configure() {
  bash "$root/scripts/configure.sh" "$work/build" "$1" >"$work/configure-$1.log" 2>&1 ||
    { echo "configure for $1 failed:"; tail -n 20 "$work/configure-$1.log"; exit 1; }
}

# A sanitizer folder's leftovers first, as a developer's folder may have them.
configure asan
expect asan ORNIS_SANITIZE address,undefined
configure run
expect "asan, run" ORNIS_TESTS OFF
expect "asan, run" ORNIS_SANITIZE ""
expect "asan, run" ORNIS_WERROR OFF
expect "asan, run" CMAKE_CXX_FLAGS ""
expect "asan, run" CMAKE_CXX_FLAGS_RELEASE "-O3 -DNDEBUG"
configure test
expect "run, test" ORNIS_TESTS ON
expect "run, test" ORNIS_WERROR ON
expect "run, test" ORNIS_BENCH OFF
grep -q '^add_test\|^subdirs' "$work/build/CTestTestfile.cmake" ||
  { echo "after run, test: the build folder has no tests"; failures=$((failures + 1)); }
configure run
expect "test, run" ORNIS_TESTS OFF
expect "test, run" ORNIS_WERROR OFF
[ "$failures" -eq 0 ] && echo "both orders leave each purpose's settings"
exit $((failures > 0))
