#!/usr/bin/env bash
# ornis_park killed with SIGKILL at random moments while attendants write documents, many times
# over one embedded database. After every kill: the database holds only whole documents with
# contiguous numbers, and after a restart a new page lists every open stay.
# Prints figures and PASS or FAIL.   sigkill_writes.sh [--build DIR] [--trials 30] [--sessions 20]
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build"
trials=30
sessions=20
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --trials) trials="$2"; shift 2 ;;
    --sessions) sessions="$2"; shift 2 ;;
    *) echo "unknown option $1"; exit 2 ;;
  esac
done
[ -x "$build/host/ornis_park" ] || { echo "no $build/host/ornis_park: build it first"; exit 2; }
work="$(mktemp -d)"
# shellcheck source=../load/lib.sh
. "$root/tests/load/lib.sh"
driver=""
trap '[ -n "$driver" ] && kill "$driver" 2>/dev/null; stop_park; rm -rf "$work"' EXIT

inst="$work/inst"
stage_install "$inst" || { echo "FAIL: could not stage"; exit 1; }
check() {
  FIREBIRD="$(embedded_env)" FIREBIRD_LOCK="$work/lock" node "$root/tests/load/check_db.js" \
    --db "$inst/dbs/main.fdb" "$@" >"$work/check.txt" 2>&1
}
failures=0
for trial in $(seq 1 "$trials"); do
  port=$(free_port)
  start_park "$inst" "$port" || { failures=$((failures + 1)); break; }
  node "$root/tests/load/attendants.js" --port "$port" --sessions "$sessions" --seconds 60 \
    --out "$work/ignored.json" --ready "$work/ready.$trial" >/dev/null 2>&1 &
  driver=$!
  while [ ! -f "$work/ready.$trial" ] && kill -0 "$driver" 2>/dev/null; do sleep 0.1; done
  # A random moment of the writing: 0.5 to 4.5 s into the load.
  sleep "$(awk -v r="$RANDOM" 'BEGIN { printf "%.2f", 0.5 + (r % 4000) / 1000 }')"
  kill -KILL "$park_pid"
  wait "$park_pid" 2>/dev/null
  park_pid=""
  kill "$driver" 2>/dev/null
  wait "$driver" 2>/dev/null
  driver=""

  if ! check; then
    echo "trial $trial: FAIL after the kill"
    cat "$work/check.txt"
    failures=$((failures + 1))
    continue
  fi
  # Restarted: a new page, logged in, lists exactly the open stays.
  port=$(free_port)
  start_park "$inst" "$port" || { failures=$((failures + 1)); break; }
  node "$root/tests/load/attendants.js" --port "$port" --sessions 1 --seconds 0 --out "$work/after.json" >/dev/null 2>&1
  stop_park
  if check --result "$work/after.json"; then
    echo "trial $trial: ok ($(grep '^documents' "$work/check.txt"))"
  else
    echo "trial $trial: FAIL after the restart"
    cat "$work/check.txt"
    failures=$((failures + 1))
  fi
done
echo "trials $trials, failed $failures"
[ "$failures" = 0 ] && echo PASS || echo FAIL
[ "$failures" = 0 ]
