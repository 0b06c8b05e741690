#!/usr/bin/env bash
# Many attendants at once on one ornis_park, then a check of the database and of every page's
# parked list. Prints the figures and PASS or FAIL.
#   run_load.sh [--build DIR] [--server] [--sessions 200] [--seconds 600]
#               [--stop-server-at S --stop-for 30]   (with --server: the server stopped mid-load)
#   run_load.sh --realistic [--steps 100,200,400] [--seconds 60] [--warmup 15] [--keep-going]
#               [--gates 2] [--without-trigger] ...
# --server runs the database on a Firebird server of its own (needs root); otherwise embedded.
# --realistic plays attendants with think time in steps (--seconds is then per step) and finds
# the largest step whose p99 of every event kind stays under 100 ms. --gates N (with --server)
# runs N ornis_park programs on the one database, the attendants spread over them.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build"
mode=embedded
sessions=200
seconds=""
stop_at=""
stop_for=30
realistic=()
steps=""
gates=1
trigger=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --server) mode=server; shift ;;
    --sessions) sessions="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --stop-server-at) stop_at="$2"; shift 2 ;;
    --stop-for) stop_for="$2"; shift 2 ;;
    --realistic) realistic=(--realistic); shift ;;
    --steps) steps="$2"; shift 2 ;;
    --warmup) realistic+=(--warmup "$2"); shift 2 ;;
    --keep-going) realistic+=(--keep-going); shift ;;
    --gates) gates="$2"; shift 2 ;;
    --without-trigger) trigger=0; shift ;;
    *) echo "unknown option $1"; exit 2 ;;
  esac
done
[ ${#realistic[@]} -gt 0 ] || seconds="${seconds:-600}"
[ -x "$build/host/ornis_park" ] || { echo "no $build/host/ornis_park: build it first"; exit 2; }
if [ -n "$stop_at" ] && [ "$mode" != server ]; then echo "--stop-server-at needs --server"; exit 2; fi
if [ "$gates" != 1 ] && [ "$mode" != server ]; then echo "--gates needs --server (one embedded file opens in one process)"; exit 2; fi
if [ "$gates" != 1 ] || [ -n "$steps" ]; then [ ${#realistic[@]} -gt 0 ] || { echo "--gates and --steps need --realistic"; exit 2; }; fi
if [ ${#realistic[@]} -gt 0 ]; then
  seconds="${seconds:-60}"
  steps="${steps:-$sessions}"
  # Pages past the default caps: each gate holds its share of the largest step (16 a loopback
  # address, as the driver spreads them), and every page keeps a connection and the database open.
  most=$(echo "$steps" | tr ',' '\n' | sort -n | tail -1)
  page_cap=$(((most + gates - 1) / gates + 16))
  ulimit -n "$(ulimit -Hn)"
fi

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
[ "$trigger" = 1 ] || without_documents_trigger "$inst/dbs/main.fdb" || exit 1
db_location="$inst/dbs/main.fdb"
if [ "$mode" = server ]; then
  fb_server_prepare || { echo "FAIL: could not prepare the Firebird server"; exit 1; }
  [ "$trigger" = 1 ] || without_documents_trigger "$work/fbserver/data/main.fdb" || exit 1
  fb_server_start || { echo "FAIL: server"; exit 1; }
  use_fb_server "$inst"
  db_location="127.0.0.1/$fb_port:$work/fbserver/data/main.fdb"
fi

# Every gate is an installation of its own (one program runs per installation folder).
ports=()
pids=()
caps=()
[ ${#realistic[@]} -gt 0 ] && caps=(ORNIS_PARK_MAX_PAGES="$page_cap")
for gate in $(seq 1 "$gates"); do
  gate_inst="$inst"
  if [ "$gate" -gt 1 ]; then
    gate_inst="$work/inst$gate"
    cp -a "$inst" "$gate_inst"
  fi
  port=$(free_port)
  park_log="$work/park$gate.log"
  start_park "$gate_inst" "$port" "${caps[@]}" || { echo "FAIL"; exit 1; }
  ports+=("$port")
  pids+=("$park_pid")
done
park_log="$work/park1.log"
park_pid="${pids[0]}"
port_list=$(IFS=,; echo "${ports[*]}")
pid_list=$(IFS=,; echo "${pids[*]}")
if [ ${#realistic[@]} -gt 0 ]; then
  echo "load: realistic attendants in steps $steps over $gates gate(s) on the $mode database (ornis_park pids $pid_list, ports $port_list; page cap $page_cap, open files $(ulimit -n))"
else
  echo "load: $sessions attendants for $seconds s on the $mode database (ornis_park pid $park_pid, port $port)"
fi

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

if [ ${#realistic[@]} -gt 0 ]; then
  [ "$mode" = server ] && realistic+=(--db-pid "$fb_pid")
  node "$root/tests/load/attendants.js" "${realistic[@]}" --port "$port_list" --pid "$pid_list" \
    --steps "$steps" --seconds "$seconds" --out "$work/result.json" --ready "$work/ready"
else
  node "$root/tests/load/attendants.js" --port "$port" --pid "$park_pid" --sessions "$sessions" \
    --seconds "$seconds" --out "$work/result.json" --ready "$work/ready"
fi
driver=$?
if [ -n "$outage" ]; then
  wait "$outage"
  outage=""
  [ -f "$work/fb_pid.new" ] && fb_pid=$(cat "$work/fb_pid.new")
fi
stopped=0
for gate in $(seq 1 "$gates"); do
  park_pid="${pids[$((gate - 1))]}"
  peak=$(awk '/VmHWM/ {print $2}' "/proc/$park_pid/status" 2>/dev/null)
  stop_park
  status=$?
  echo "gate $gate: server peak RSS (VmHWM): ${peak:-?} kB"
  if [ "$status" = 0 ]; then
    echo "ok   ornis_park ended cleanly on SIGTERM"
  else
    echo "FAIL ornis_park ended with status $status on SIGTERM"
    tail -5 "$work/park$gate.log"
    stopped=$status
  fi
done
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
