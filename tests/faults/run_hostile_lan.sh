#!/usr/bin/env bash
# A hostile client of the kiosk's LAN against a staged ornis_park with the demo database: idle
# connections held at the cap, a flood of new pages while attendants log in, and codes guessed
# from 250 addresses. Prints the figures of each (see hostile_lan.js). Not a test: run by hand.
#   run_hostile_lan.sh [--build DIR] [--seconds 30] [--only idle|flood|guess]
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build"
seconds=30
only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    *) echo "unknown option $1"; exit 2 ;;
  esac
done
[ -x "$build/host/ornis_park" ] || { echo "no $build/host/ornis_park: build it first"; exit 2; }
work="$(mktemp -d)"
# shellcheck source=../load/lib.sh
. "$root/tests/load/lib.sh"
trap 'stop_park; [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
ulimit -n "$(ulimit -Hn)" 2>/dev/null

inst="$work/inst"
stage_install "$inst" || { echo "could not stage"; exit 1; }
for mode in idle flood guess; do
  [ -z "$only" ] || [ "$only" = "$mode" ] || continue
  # Each way against a fresh program, so one's locks and pages do not meet the next.
  port=$(free_port)
  rm -rf "$work/appdata" && mkdir -p "$work/appdata"
  start_park "$inst" "$port" prlimit --nofile=8192:8192 || exit 1
  node "$root/tests/faults/hostile_lan.js" --port "$port" --mode "$mode" --seconds "$seconds"
  log="$(find "$work/appdata" -name '*.log' 2>/dev/null | head -n 1)"
  [ -n "$log" ] && echo "$mode: the day's log has $(wc -l <"$log") lines, $(wc -c <"$log") bytes"
  stop_park
done
