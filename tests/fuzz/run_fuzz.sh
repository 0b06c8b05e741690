#!/usr/bin/env bash
# The event-interface fuzz run on a staged ornis_park with the demo database, in two rounds:
#  1. pages that never log in: no event past the user window, and afterwards the database holds
#     only the demo documents;
#  2. pages with and without login: afterwards every document in the database is whole.
# Prints figures and PASS or FAIL.  run_fuzz.sh [--build DIR] [--cases 20000] [--seed 1]
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build"
cases=20000
seed=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --cases) cases="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    *) echo "unknown option $1"; exit 2 ;;
  esac
done
[ -x "$build/host/ornis_park" ] || { echo "no $build/host/ornis_park: build it first"; exit 2; }
work="$(mktemp -d)"
# shellcheck source=../load/lib.sh
. "$root/tests/load/lib.sh"
trap 'stop_park; rm -rf "$work"' EXIT
verdict=0

inst="$work/inst"
stage_install "$inst" || { echo "FAIL: could not stage"; exit 1; }
timeout=6
isql_count() {
  echo "set heading off; select count(*) from \"pvlhseis\";" |
    FIREBIRD="$(embedded_env)" FIREBIRD_LOCK="$work/lock" isql-fb -q -user SYSDBA "$inst/dbs/main.fdb" |
    tr -d ' \n'
}
before=$(isql_count)

echo "round 1: pages without login"
port=$(free_port)
start_park "$inst" "$port" ORNIS_PARK_SESSION_TIMEOUT=$timeout || exit 1
node "$root/tests/fuzz/fuzz_events.js" --port "$port" --pid "$park_pid" --cases "$((cases / 2))" \
  --seed "$seed" --locked-only --timeout "$timeout" || verdict=1
stop_park
after=$(isql_count)
if [ "$before" = "$after" ]; then
  echo "ok   documents before and after round 1: $before and $after"
else
  echo "FAIL documents before and after round 1: $before and $after"
  verdict=1
fi

echo "round 2: pages with and without login"
port=$(free_port)
start_park "$inst" "$port" || exit 1
node "$root/tests/fuzz/fuzz_events.js" --port "$port" --pid "$park_pid" --cases "$((cases / 2))" \
  --seed "$((seed + 1))" || verdict=1
stop_park
FIREBIRD="$(embedded_env)" FIREBIRD_LOCK="$work/lock" node "$root/tests/load/check_db.js" \
  --db "$inst/dbs/main.fdb" | tail -1 | grep -q PASS && echo "ok   every document whole after round 2" ||
  { echo "FAIL the database check after round 2:"; FIREBIRD="$(embedded_env)" FIREBIRD_LOCK="$work/lock" \
      node "$root/tests/load/check_db.js" --db "$inst/dbs/main.fdb"; verdict=1; }
if grep -qiE 'segmentation|abort|terminate called' "$work/park.log"; then
  echo "FAIL ornis_park reported a crash:"; grep -iE 'segmentation|abort|terminate' "$work/park.log" | head
  verdict=1
fi
[ "$verdict" = 0 ] && echo PASS || echo FAIL
exit "$verdict"
