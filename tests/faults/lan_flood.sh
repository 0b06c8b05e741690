#!/usr/bin/env bash
# A hostile client on the kiosk's network, on a staged ornis_park with the demo database, run the
# way the shipped service runs it (1024 descriptors) and under a 3 GB address-space limit:
#  1. page loads flooded from one address, then from 40 addresses;
#  2. connections held with requests never finished (1100 by default) from one address, then
#     from 40 addresses.
# Meanwhile a logged-in page ticks every second and opens a new page every five seconds. Prints
# the figures and PASS or FAIL. Traffic stays on loopback (attackers use 127.0.0.2 and on).
#   lan_flood.sh [--build DIR] [--seconds 30] [--connections 1100]
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build"
seconds=30
connections=1100
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --connections) connections="$2"; shift 2 ;;
    *) echo "unknown option $1"; exit 2 ;;
  esac
done
[ -x "$build/host/ornis_park" ] || { echo "no $build/host/ornis_park: build it first"; exit 2; }
work="$(mktemp -d)"
# shellcheck source=../load/lib.sh
. "$root/tests/load/lib.sh"
trap 'stop_park; [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
verdict=0
# The attacker's own sockets.
ulimit -n "$(ulimit -Hn)" 2>/dev/null

inst="$work/inst"
stage_install "$inst" || { echo "FAIL: could not stage"; exit 1; }
port=$(free_port)
# The descriptors the unit used to get, and the address space at which the flood once crashed it.
start_park "$inst" "$port" prlimit --nofile=1024:1024 --as=3221225472 || exit 1
flood() { node "$root/tests/faults/lan_flood.js" --port "$port" --pid "$park_pid" --seconds "$seconds" "$@" || verdict=1; }
flood --mode pages --from 127.0.0.2
flood --mode pages --from 127.0.1.1 --addresses 40
flood --mode slow --connections "$connections" --from 127.0.0.3
flood --mode slow --connections "$connections" --from 127.0.2.1 --addresses 40
kill -0 "$park_pid" 2>/dev/null && echo "ok   ornis_park still runs" || { echo "FAIL ornis_park ended"; verdict=1; }
stop_park || { echo "FAIL ornis_park did not end cleanly"; verdict=1; }
if grep -qiE 'segmentation|abort|terminate called' "$work/park.log"; then
  echo "FAIL ornis_park reported a crash:"; grep -iE 'segmentation|abort|terminate' "$work/park.log" | head
  verdict=1
fi
[ "$verdict" = 0 ] && echo PASS || echo FAIL
exit "$verdict"
