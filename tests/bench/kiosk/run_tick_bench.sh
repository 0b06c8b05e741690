#!/usr/bin/env bash
# The idle-tick table: the kiosk's web server on a staged installation with the demo database
# (embedded, or with --server on a Firebird server of its own, which needs root) against a bare
# Beast server.
#   run_tick_bench.sh [--build DIR] [--server] [--pages 200,500,1000,2000] [--seconds 10] [--warmup 3]
#                     [--without-trigger]   (the database does not tell of changed documents)
#                     [--https]   (a second kiosk server ticked over TLS: its CPU per tick)
#                     [--cpus 8,9,10]   (the client on the first, the servers on the others)
#                     [--rounds 5]   (the seconds measured in rounds, kiosk and bare server in turn)
set -uo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
build="$root/build"
mode=embedded
pages=200,500,1000,2000
seconds=10
warmup=3
cpus=()
rounds=1
trigger=1
https=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --server) mode=server; shift ;;
    --pages) pages="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --warmup) warmup="$2"; shift 2 ;;
    --cpus) cpus=(--cpus "$2"); shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --without-trigger) trigger=0; shift ;;
    --https) https=1; shift ;;
    *) echo "unknown option $1"; exit 2 ;;
  esac
done
for program in host/ornis_park tests/bench/kiosk/tick_bench; do
  [ -x "$build/$program" ] || { echo "no $build/$program: build it first"; exit 2; }
done

work="$(mktemp -d)"
# shellcheck source=../../load/lib.sh
. "$root/tests/load/lib.sh"
cleanup() {
  stop_park
  fb_server_stop
  rm -rf "$work"
}
trap cleanup EXIT

inst="$work/inst"
stage_install "$inst" || { echo "could not stage an installation"; exit 1; }
[ "$trigger" = 1 ] || without_documents_trigger "$inst/dbs/main.fdb" || exit 1
if [ "$mode" = server ]; then
  fb_server_prepare || { echo "no Firebird server"; exit 1; }
  [ "$trigger" = 1 ] || without_documents_trigger "$work/fbserver/data/main.fdb" || exit 1
  fb_server_start || { echo "no Firebird server"; exit 1; }
  use_fb_server "$inst"
fi
echo "the kiosk on the $mode database$([ "$trigger" = 1 ] || echo ' without the documents trigger'); load average $(cut -d' ' -f1-3 /proc/loadavg)"
env QT_QPA_PLATFORM=offscreen FIREBIRD_LOCK="$work/lock" APPDATA="$work/appdata" \
  ORNIS_LPT_DEVICE="$work/book.bin" \
  "$build/tests/bench/kiosk/tick_bench" --install "$inst" --pages "$pages" --seconds "$seconds" --warmup "$warmup" --rounds "$rounds" --https "$https" "${cpus[@]}"
