#!/usr/bin/env bash
# Installs what the project needs, builds ornis_park, creates the demo database on first use and
# starts the program. The installation lives in run/: the base folder (settings.ini, dbs/, language/)
# and run/ornis_park/, the program folder (the program, park.ini, print templates).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORNIS_BUILD_DIR:-$root/build}"
cd "$root"

bash scripts/install-deps.sh
bash scripts/configure.sh "$build" run
cmake --build "$build" --target ornis_park

bash scripts/stage.sh "$build" "$root/run"
echo "ornis_park: open http://127.0.0.1:8888/\$/start (or this machine's address on the LAN)"
cd "$root/run/ornis_park"
exec ./ornis_park
