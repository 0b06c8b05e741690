#!/usr/bin/env bash
# Many attendants at once on one ornis_park, then a check of the database and of every page's
# parked list. Prints the figures and PASS or FAIL.
#   run_load.sh [--build DIR] [--server] [--sessions 200] [--seconds 600]
#               [--stop-server-at S --stop-for 30]   (with --server: the server stopped mid-load)
# --server runs the database on a Firebird server of its own (needs root); otherwise embedded.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build"
mode=embedded
sessions=200
seconds=600
stop_at=""
stop_for=30
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --server) mode=server; shift ;;
    --sessions) sessions="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --stop-server-at) stop_at="$2"; shift 2 ;;
    --stop-for) stop_for="$2"; shift 2 ;;
    *) echo "unknown option $1"; exit 2 ;;
  esac
done
[ -x "$build/host/ornis_park" ] || { echo "no $build/host/ornis_park: build it first"; exit 2; }
if [ -n "$stop_at" ] && [ "$mode" != server ]; then echo "--stop-server-at needs --server"; exit 2; fi

work="$(mktemp -d)"
# shellcheck source=lib.sh
. "$root/tests/load/lib.sh"
outage=""
cleanup() {
  [ -n "$outage" ] && kill "$outage" 2>/dev/null
  stop_park
  fb_server_stop
  if [ "${KEEP_WORK:-0}" = 1 ]; then echo "work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

inst="$work/inst"
stage_install "$inst" || { echo "FAIL: could not stage"; exit 1; }
db_location="$inst/dbs/main.fdb"
if [ "$mode" = server ]; then
  fb_server_prepare || { echo "FAIL: could not prepare the Firebird server"; exit 1; }
  fb_server_start || { echo "FAIL: server"; exit 1; }
  use_fb_server "$inst"
  db_location="127.0.0.1/$fb_port:$work/fbserver/data/main.fdb"
fi

port=$(free_port)
start_park "$inst" "$port" || { echo "FAIL"; exit 1; }
echo "load: $sessions attendants for $seconds s on the $mode database (ornis_park pid $park_pid, port $port)"

if [ -n "$stop_at" ]; then
  (
    while [ ! -f "$work/ready" ]; do sleep 0.2; done
    sleep "$stop_at"
    kill -TERM "$fb_pid"
    while kill -0 "$fb_pid" 2>/dev/null; do sleep 0.1; done
    echo "fault: Firebird server stopped at $stop_at s of the load for $stop_for s"
    sleep "$stop_for"
    fb_server_start >/dev/null && echo "fault: Firebird server started again (pid $fb_pid)"
    echo "$fb_pid" >"$work/fb_pid.new"
  ) &
  outage=$!
fi

node "$root/tests/load/attendants.js" --port "$port" --pid "$park_pid" --sessions "$sessions" \
  --seconds "$seconds" --out "$work/result.json" --ready "$work/ready"
driver=$?
if [ -n "$outage" ]; then
  wait "$outage"
  outage=""
  [ -f "$work/fb_pid.new" ] && fb_pid=$(cat "$work/fb_pid.new")
fi
peak=$(awk '/VmHWM/ {print $2}' "/proc/$park_pid/status" 2>/dev/null)
stop_park
stopped=$?
echo "server peak RSS (VmHWM): ${peak:-?} kB"
if [ "$stopped" = 0 ]; then
  echo "ok   ornis_park ended cleanly on SIGTERM"
else
  echo "FAIL ornis_park ended with status $stopped on SIGTERM"
  tail -5 "$work/park.log"
fi
[ "$driver" = 0 ] || { echo "FAIL: the load driver failed"; exit 1; }

grace=()
if [ -n "$stop_at" ]; then
  # Errors shown from the stop until 15 s after the restart are the outage itself.
  grace=(--grace "$stop_at,$((stop_at + stop_for + 15))")
fi
checked=0
if [ "$mode" = server ]; then
  FIREBIRD="$work/fbserver/root" node "$root/tests/load/check_db.js" --db "$db_location" \
    --password "$fb_password" --result "$work/result.json" "${grace[@]}"
else
  FIREBIRD="$(embedded_env)" FIREBIRD_LOCK="$work/lock" node "$root/tests/load/check_db.js" \
    --db "$db_location" --result "$work/result.json" "${grace[@]}"
fi
checked=$?
if [ "$stopped" != 0 ] && [ "$checked" = 0 ]; then echo "FAIL (the program did not end cleanly)"; exit 1; fi
exit "$checked"
