#!/usr/bin/env bash
# Runs the two-page race probe and the code-guessing probe on a staged ornis_park with the demo
# database and prints their figures. Not a test: run by hand.
#   run_races.sh [--build DIR] [--trials 100] [--seconds 10]
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build"
trials=100
seconds=10
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --trials) trials="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    *) echo "unknown option $1"; exit 2 ;;
  esac
done
[ -x "$build/host/ornis_park" ] || { echo "no $build/host/ornis_park: build it first"; exit 2; }
work="$(mktemp -d)"
# shellcheck source=../load/lib.sh
. "$root/tests/load/lib.sh"
trap 'stop_park; rm -rf "$work"' EXIT

inst="$work/inst"
stage_install "$inst" || { echo "could not stage"; exit 1; }
port=$(free_port)
start_park "$inst" "$port" || exit 1
node "$root/tests/faults/race_stays.js" --port "$port" --trials "$trials"
node "$root/tests/faults/login_rate.js" --port "$port" --seconds "$seconds"
