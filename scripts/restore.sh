#!/usr/bin/env bash
# Puts a backup of the car park's books back in place of the database ornis_park uses.
#   restore.sh [--base DIR] [--service NAME | --no-service] BACKUP.fbk
# --base      the installation's base folder (settings.ini, dbs/); default /opt/ornis-park
# --service   the systemd service to stop before and start after; default ornis-park
# --no-service  touch no service (the program is not running, or runs by hand)
# Steps: stop the service; restore the backup into a new file beside the database; check that it
# opens and read its books; keep the current file aside under a dated name (never deleted); put
# the restored file in its place; start the service again. A database on a Firebird server is
# restored into a new file on that server and settings.ini is pointed at it; the old file stays.
set -euo pipefail

base=/opt/ornis-park
service=ornis-park
while [ $# -gt 1 ]; do
  case "$1" in
    --base) base="$2"; shift 2 ;;
    --service) service="$2"; shift 2 ;;
    --no-service) service=""; shift ;;
    *) echo "usage: $0 [--base DIR] [--service NAME | --no-service] BACKUP.fbk" >&2; exit 2 ;;
  esac
done
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 [--base DIR] [--service NAME | --no-service] BACKUP.fbk (an existing file)" >&2
  exit 2
fi
backup="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
base="${base%/}"
settings="$base/settings.ini"
for tool in gbak isql-fb; do
  command -v "$tool" >/dev/null || { echo "restore: $tool is missing (package firebird3.0-utils)" >&2; exit 1; }
done

# A key of settings.ini's [DB] section, or the default.
db_setting() {
  local value=""
  if [ -f "$settings" ]; then
    value="$(awk -v key="$1" '
      /^\[/ { inside = (tolower($0) ~ /^\[db\][[:space:]]*$/) ; next }
      inside { i = index($0, "="); if (i > 0 && tolower(substr($0, 1, i - 1)) == tolower(key)) { print substr($0, i + 1); exit } }
    ' "$settings" | tr -d '\r')"
  fi
  if [ -n "$value" ]; then echo "$value"; else echo "$2"; fi
}
location="$(db_setting path "$base/dbs/main.fdb")"
user="$(db_setting username SYSDBA)"
password="$(db_setting password plumbdove)"
stamp="$(date +%Y%m%d-%H%M%S)"

# A local path opens embedded, or on the server of [DB] host when one is set; host:path and
# host/port:path name a server. The port not named in the location is [DB] port, as for the program.
host="$(db_setting host "")"
port="$(db_setting port 3050)"
file="$location"
case "$location" in
  /*) ;;
  *:*)
    host="${location%%:*}"
    file="${location#*:}"
    if [ "${host#*/}" != "$host" ]; then port="${host#*/}"; host="${host%%/*}"; fi
    ;;
esac
remote=0
[ -n "$host" ] && remote=1

if [ "$remote" = 0 ]; then
  # Only the embedded engine: a local name must never quietly go through a server.
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  source "$(dirname "${BASH_SOURCE[0]}")/embedded_engine.sh"
  embedded_engine_only "$work"
fi

stopped=0
if [ -n "$service" ] && command -v systemctl >/dev/null 2>&1 && systemctl cat "$service" >/dev/null 2>&1; then
  echo "restore: stopping $service"
  systemctl stop "$service"
  stopped=1
fi
start_again() {
  if [ "$stopped" = 1 ]; then
    echo "restore: starting $service"
    systemctl start "$service"
  fi
}

if [ "$remote" = 0 ]; then
  target="$location.restoring-$stamp"
else
  # The new file as settings.ini will name it, and as the tools reach it on its server.
  restored="${location%.*}-restored-$stamp.fdb"
  target="$host/$port:${file%.*}-restored-$stamp.fdb"
fi
echo "restore: restoring $backup into $target"
[ "$remote" = 0 ] && mkdir -p "$(dirname "$target")"
if ! gbak -c -user "$user" -password "$password" "$backup" "$target"; then
  echo "restore: the backup could not be restored; the database is as it was" >&2
  [ "$remote" = 0 ] && rm -f "$target"
  start_again
  exit 1
fi

# The check: the restored books open and answer.
books="$(printf '%s\n' \
  'set heading off;' \
  'select '"'"'documents '"'"' || count(*) from "pvlhseis";' \
  'select first 1 '"'"'newest '"'"' || "Aa" || '"'"' type '"'"' || "Parastatiko" || '"'"' number '"'"' || coalesce("Ariumospar", 0) || '"'"' at '"'"' || "Hmeromhnia" from "pvlhseis" order by "Aa" desc;' \
  'select '"'"'counter '"'"' || "Aa" || '"'"' next '"'"' || "Ariumos" from "eidhpar" order by "Aa";' |
  isql-fb -b -q -ch UTF8 -user "$user" -password "$password" "$target" 2>&1)" || {
  echo "restore: the restored database does not open: $books" >&2
  [ "$remote" = 0 ] && rm -f "$target"
  start_again
  exit 1
}
echo "$books" | sed '/^[[:space:]]*$/d; s/^/restore: /'

if [ "$remote" = 0 ]; then
  if [ -e "$location" ]; then
    aside="$location.before-restore-$stamp"
    mv "$location" "$aside"
    echo "restore: the database it replaces is kept as $aside"
  fi
  mv "$target" "$location"
  # The program's account keeps owning its database.
  owner="$(stat -c %U:%G "$base")"
  chown "$owner" "$location" 2>/dev/null || true
  echo "restore: $location now holds the backup"
else
  # The old file stays on the server; settings.ini names the restored one.
  escaped="$(printf '%s' "$restored" | sed 's/[&|\\]/\\&/g')"
  sed -i "/^\[[Dd][Bb]\]/,/^\[/ s|^[Pp][Aa][Tt][Hh]=.*|path=$escaped|" "$settings"
  echo "restore: settings.ini now names $restored; the database it replaces stays at $location"
fi
start_again
echo "restore: done"
