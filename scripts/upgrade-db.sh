#!/usr/bin/env bash
# Brings an existing parking database up to db/schema.sql with the steps in db/upgrade/ (each
# additive and safe to run again), with isql-fb.
#   upgrade-db.sh FILE                                  embedded: stop ornis_park first
#   upgrade-db.sh HOST[/PORT]:FILE USER PASSWORD        through a Firebird server
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -ne 1 ] && [ $# -ne 3 ]; then
  echo "usage: $0 FILE | HOST[/PORT]:FILE USER PASSWORD" >&2
  exit 2
fi
location="$1"
command -v isql-fb >/dev/null || { echo "upgrade-db: isql-fb is missing (package firebird3.0-utils)" >&2; exit 1; }

args=(-b -q -ch UTF8)
if [ $# -eq 3 ]; then
  args+=(-user "$2" -password "$3")
else
  [ -f "$location" ] || { echo "upgrade-db: no database at $location" >&2; exit 1; }
  # Only the embedded engine, as create-db.sh does, so a failure shows instead of a server answering.
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  source "$root/scripts/embedded_engine.sh"
  embedded_engine_only "$work"
  args+=(-user SYSDBA)
fi

for step in "$root"/db/upgrade/*.sql; do
  isql-fb "${args[@]}" -i "$step" "$location" </dev/null ||
    { echo "upgrade-db: $(basename "$step") failed; the steps before it stay" >&2; exit 1; }
  echo "upgrade-db: $(basename "$step") done"
done
