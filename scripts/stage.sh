#!/usr/bin/env bash
# Lays out an installation of ornis_park in a folder: usage stage.sh BUILD_DIR DEST.
#   DEST/                 base folder: settings.ini, dbs/main.fdb, language/, personal/
#   DEST/ornis_park/      program folder: the program, park.ini, print templates
# Files already in DEST are never overwritten, and an existing database is never touched.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"
dest="$2"
mkdir -p "$dest/ornis_park" "$dest/dbs"
install -m 755 "$build/host/ornis_park" "$dest/ornis_park/ornis_park"
if [ -d "$root/db/demo-install" ]; then
  cp -rn "$root/db/demo-install/." "$dest/"
fi
if [ ! -f "$dest/dbs/main.fdb" ]; then
  bash "$root/scripts/create-db.sh" "$dest/dbs/main.fdb"
fi
