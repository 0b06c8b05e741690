#!/usr/bin/env bash
# Creates a parking database file from db/schema.sql and db/demo.sql with isql-fb on the
# embedded engine. An existing file is never touched.
#   create-db.sh [--schema-only] FILE
# --schema-only leaves out the demo data (tests start from an empty database this way).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

demo=1
if [ "${1:-}" = "--schema-only" ]; then demo=0; shift; fi
if [ $# -ne 1 ]; then
  echo "usage: $0 [--schema-only] FILE" >&2
  exit 2
fi
file="$1"
case "$file" in /*) ;; *) file="$PWD/$file" ;; esac

if [ -e "$file" ]; then
  echo "create-db: $file exists; left as it is" >&2
  exit 0
fi
command -v isql-fb >/dev/null || { echo "create-db: isql-fb is missing (package firebird3.0-utils)" >&2; exit 1; }
mkdir -p "$(dirname "$file")"

# isql would fall back to a running server when the embedded engine fails.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$root/scripts/embedded_engine.sh"
embedded_engine_only "$work"

quoted="${file//\'/\'\'}"
{
  echo "set sql dialect 3;"
  echo "create database '$quoted' user 'SYSDBA' page_size 8192 default character set UTF8;"
  cat "$root/db/schema.sql"
  if [ "$demo" = 1 ]; then cat "$root/db/demo.sql"; fi
  echo "commit;"
} >"$work/create.sql"

partial=1
cleanup() {
  if [ "$partial" = 1 ]; then rm -f "$file"; fi
  rm -rf "$work"
}
trap cleanup EXIT
# -b stops at the first error, so a broken script shows the failing statement and leaves nothing.
if ! isql-fb -b -q -ch UTF8 -i "$work/create.sql" </dev/null; then
  echo "create-db: failed; no database left at $file" >&2
  exit 1
fi
partial=0
echo "create-db: created $file"
