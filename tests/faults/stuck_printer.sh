#!/usr/bin/env bash
# A book printer that takes nothing (a FIFO nobody reads) on a staged ornis_park with the demo
# database: eight pages confirm entries at once while an idle page ticks; prints the idle page's
# tick waits, the confirmations' answers, and how long the program took to end on SIGTERM.
#   stuck_printer.sh [--build DIR] [--pages N]
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build"
pages=8
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --pages) pages="$2"; shift 2 ;;
    *) echo "unknown argument $1"; exit 2 ;;
  esac
done
[ -x "$build/host/ornis_park" ] || { echo "no $build/host/ornis_park: build it first"; exit 2; }
work="$(mktemp -d)"
# shellcheck source=../load/lib.sh
. "$root/tests/load/lib.sh"
trap 'stop_park; rm -rf "$work"' EXIT

inst="$work/inst"
stage_install "$inst" || { echo "could not stage"; exit 1; }
sed -i 's|^bookformin=.*|bookformin=bookin.txt|' "$inst/ornis_park/park.ini"
mkfifo "$work/lp-stuck"
port=$(free_port)
ORNIS_LPT_DEVICE="$work/lp-stuck" start_park "$inst" "$port" || exit 1
node "$root/tests/faults/stuck_printer.js" --port "$port" --pages "$pages" || exit 1

# The end while a page is printing on the stuck device again.
node -e "
const { Page } = require('$root/tests/faults/kiosk');
(async () => { const p = new Page($port); await p.open(); await p.login();
  await p.event('kataxvrhsh', 'click', {}, { pinakida: 'ZZE9999' });
  p.event('IWButton2', 'click', {}, { park_position: '' }).catch(() => {});
  setTimeout(() => process.exit(0), 1000); })();"
t0=$(date +%s%N)
kill -TERM "$park_pid"
for _ in $(seq 1 600); do kill -0 "$park_pid" 2>/dev/null || break; sleep 0.05; done
t1=$(date +%s%N)
if kill -0 "$park_pid" 2>/dev/null; then
  echo "SIGTERM: still running after 30 s"
else
  wait "$park_pid"; status=$?
  echo "SIGTERM: ended after $(( (t1 - t0) / 1000000 )) ms with status $status"
fi
park_pid=""
