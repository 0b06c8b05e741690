#!/usr/bin/env bash
# The kiosk's surroundings failing one at a time on a staged ornis_park with the demo database:
# the disk log's folder cannot be made, no printer is left, the book device is missing, settings.ini
# cannot be read. Each gives its defined behaviour and the rest goes on; afterwards the database
# holds only whole documents. Prints the results and PASS or FAIL.
#   run_faults.sh [--build DIR]
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build"
[ "${1:-}" = --build ] && build="$2"
[ -x "$build/host/ornis_park" ] || { echo "no $build/host/ornis_park: build it first"; exit 2; }
work="$(mktemp -d)"
# shellcheck source=../load/lib.sh
. "$root/tests/load/lib.sh"
trap 'stop_park; rm -rf "$work"' EXIT
verdict=0
scenario() { node "$root/tests/faults/scenario.js" --port "$port" "$@" || verdict=1; }
park_ini() { sed -i "s|^$1=.*|$1=$2|" "$inst/ornis_park/park.ini"; }

inst="$work/inst"
stage_install "$inst" || { echo "FAIL: could not stage"; exit 1; }

# 1. The log folder cannot be made: APPDATA lies under a plain file.
touch "$work/blocker"
port=$(free_port)
start_park "$inst" "$port" APPDATA="$work/blocker/appdata" || exit 1
scenario --case log --plate ABE1234
stop_park

# 2. No printer left for the ticket: a printer setting and no print system to ask.
park_ini printer 'Kiosk*58'
port=$(free_port)
start_park "$inst" "$port" CUPS_SERVER="$work/no-cups.sock" || exit 1
scenario --case printer --plate BEZ2345
stop_park
park_ini printer ''

# 3. The book device is missing.
park_ini bookformin bookin.txt
park_ini bookformout bookout.txt
port=$(free_port)
start_park "$inst" "$port" ORNIS_LPT_DEVICE="$work/no-such-folder/lp0" || exit 1
scenario --case book --plate EZH3456
stop_park
park_ini bookformin ''
park_ini bookformout ''

# 4. settings.ini cannot be read while the program runs, then is put back.
port=$(free_port)
start_park "$inst" "$port" || exit 1
scenario --case settings-open --state "$work/page.json"
mv "$inst/settings.ini" "$work/settings.ini.saved"
mkdir "$inst/settings.ini"
scenario --case settings-broken --state "$work/page.json" --plate ZHI4567
rmdir "$inst/settings.ini"
mv "$work/settings.ini.saved" "$inst/settings.ini"
scenario --case settings-back --plate ZHI4567
kill -0 "$park_pid" 2>/dev/null && echo "ok   ornis_park still runs" || { echo "FAIL ornis_park ended"; verdict=1; }
stop_park

FIREBIRD="$(embedded_env)" FIREBIRD_LOCK="$work/lock" node "$root/tests/load/check_db.js" \
  --db "$inst/dbs/main.fdb" >"$work/check.txt" 2>&1 || { cat "$work/check.txt"; verdict=1; }
tail -2 "$work/check.txt" | head -1
[ "$verdict" = 0 ] && echo PASS || echo FAIL
exit "$verdict"
