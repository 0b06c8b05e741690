#!/usr/bin/env bash
# Installs ornis_park as a systemd service run by the unprivileged account "ornis":
#   /opt/ornis-park/               base folder (settings.ini, dbs/main.fdb, language/, personal/)
#   /opt/ornis-park/ornis_park/    program folder (the program, park.ini, print templates)
#   /var/log/ornis-park/           daily logs
# Run again after an update: the program is replaced; settings, templates and the database stay.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORNIS_BUILD_DIR:-$root/build}"
prefix="${ORNIS_PREFIX:-/opt/ornis-park}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORNIS_TESTS=OFF -DORNIS_BENCH=OFF
cmake --build "$build" --target ornis_park

if ! id ornis >/dev/null 2>&1; then
  $SUDO useradd --system --home-dir "$prefix" --no-create-home --shell /usr/sbin/nologin ornis
fi
$SUDO mkdir -p "$prefix"
$SUDO bash "$root/scripts/stage.sh" "$build" "$prefix"
$SUDO chown -R ornis:ornis "$prefix"
$SUDO install -m 644 "$root/deploy/ornis-park.service" /etc/systemd/system/ornis-park.service
if [ -d /run/systemd/system ]; then
  $SUDO systemctl daemon-reload
  $SUDO systemctl enable --now ornis-park.service
  echo "ornis-park: started; open http://$(hostname):8888/\$/start"
else
  echo "ornis-park: installed in $prefix; systemd is not running here, start it with:"
  echo "  sudo -u ornis env QT_QPA_PLATFORM=offscreen APPDATA=/var/log/ornis-park $prefix/ornis_park/ornis_park"
fi
