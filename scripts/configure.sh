#!/usr/bin/env bash
# Configures a build folder for one purpose, naming every option that purpose depends on, so a
# folder configured for one purpose earlier (run.sh's, say, without tests) never leaks into another.
#   configure.sh BUILD_DIR run|test|asan|tsan
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"
purpose="$2"
common=(-S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORNIS_BENCH=OFF)
case "$purpose" in
  run)  cmake "${common[@]}" -DORNIS_TESTS=OFF -DORNIS_SANITIZE= -DORNIS_WERROR=OFF -DCMAKE_CXX_FLAGS= \
              -UCMAKE_CXX_FLAGS_RELEASE -UCMAKE_C_FLAGS_RELEASE ;;
  test) cmake "${common[@]}" -DORNIS_TESTS=ON -DORNIS_SANITIZE= -DORNIS_WERROR=ON -DCMAKE_CXX_FLAGS= \
              -UCMAKE_CXX_FLAGS_RELEASE -UCMAKE_C_FLAGS_RELEASE ;;
  # Unoptimised: ASan and UBSan instrument every template of Beast, Qt and the tests, and at -O1
  # the optimiser then works on twice the code (the web server's file: 98 s against 50 s). The
  # suites mostly wait on the database, printers and timers, so the slower code costs little.
  asan) cmake "${common[@]}" -DORNIS_TESTS=ON -DORNIS_SANITIZE=address,undefined -DORNIS_WERROR=ON \
              -DCMAKE_CXX_FLAGS=-g1 -DCMAKE_CXX_FLAGS_RELEASE=-O0 -DCMAKE_C_FLAGS_RELEASE=-O0 ;;
  # ThreadSanitizer's own advice: -O1 keeps its reports exact and its programs fast enough.
  tsan) cmake "${common[@]}" -DORNIS_TESTS=ON -DORNIS_SANITIZE=thread -DORNIS_WERROR=ON \
              -DCMAKE_CXX_FLAGS=-g1 -DCMAKE_CXX_FLAGS_RELEASE=-O1 -DCMAKE_C_FLAGS_RELEASE=-O1 ;;
  *) echo "configure.sh: unknown purpose '$purpose' (run, test, asan or tsan)" >&2; exit 2 ;;
esac
