#!/usr/bin/env bash
# Runs the server suite against a Firebird server of its own: a private configuration and
# security database, a free port on 127.0.0.1, the server run as user firebird, stopped at the end.
# The database is empty, or holds the demo data with --demo; ARGS go to the binary.
#   run_with_server.sh [--demo] BINARY [ARGS...]
set -uo pipefail
content=(--schema-only)
if [ "${1:-}" = "--demo" ]; then content=(); shift; fi
test_bin="$1"
shift
root="$(cd "$(dirname "$0")/../../.." && pwd)"
# CI has root and every package: a skip there would hide a broken install, so it fails.
skip() { echo "SKIP: $*"; [ -n "${CI:-}" ] && exit 1; exit 77; }
[ -x /usr/sbin/firebird ] || skip "/usr/sbin/firebird is missing (package firebird3.0-server)"
[ "$(id -u)" = 0 ] || skip "running the server as user firebird needs root"
id firebird >/dev/null 2>&1 || skip "there is no user firebird"
secdb=/var/lib/firebird/3.0/system/security3.fdb
[ -r "$secdb" ] || skip "no security database at $secdb"

work="$(mktemp -d)"
chmod 755 "$work"
server=""
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$server" 2>/dev/null || break; sleep 0.2; done
    kill -9 "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

port=""
for p in 3050 $(seq 13050 13099); do
  if ! ss -ltn 2>/dev/null | grep -q "[:.]$p "; then port=$p; break; fi
done
[ -n "$port" ] || skip "no free port"

fbroot=/usr/lib/x86_64-linux-gnu/firebird/3.0
mkdir "$work/root" "$work/lock" "$work/data"
for entry in "$fbroot"/*; do
  [ "$(basename "$entry")" = firebird.conf ] || ln -s "$entry" "$work/root/"
done
cp "$secdb" "$work/security3.fdb"
cat >"$work/root/firebird.conf" <<CONF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $work/security3.fdb
CONF
password="srv$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
# The packaged SYSDBA password is unknown here: set one in our copy of the security database.
echo "create or alter user SYSDBA password '$password' using plugin Srp; commit;" |
  FIREBIRD="$work/root" FIREBIRD_LOCK="$work/lock" isql-fb -q -user SYSDBA "$work/security3.fdb" ||
  { echo "could not set the SYSDBA password"; exit 1; }
FIREBIRD_LOCK="$work/lock" bash "$root/scripts/create-db.sh" "${content[@]}" "$work/data/park.fdb" >/dev/null ||
  { echo "could not create the database"; exit 1; }
chown -R firebird:firebird "$work/security3.fdb" "$work/lock" "$work/data"

setpriv --reuid=firebird --regid=firebird --init-groups \
  env FIREBIRD="$work/root" FIREBIRD_LOCK="$work/lock" /usr/sbin/firebird \
  </dev/null >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 1 100); do
  ss -ltn 2>/dev/null | grep -q "127.0.0.1:$port " && break
  kill -0 "$server" 2>/dev/null || { echo "the server did not start"; exit 1; }
  sleep 0.2
done

rc=0
ORNIS_FB_SERVER_PORT="$port" ORNIS_FB_SERVER_FILE="$work/data/park.fdb" ORNIS_FB_SERVER_PASSWORD="$password" \
  "$test_bin" "$@" || rc=$?
exit "$rc"
