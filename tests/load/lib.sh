# Shared steps of the load and fault scripts: a staged installation in a work folder, ornis_park
# started on a free loopback port, a Firebird server of our own, isql-fb on the embedded engine.
# Source it after setting: root (repo), build (build folder), work (a fresh folder).

fbroot=/usr/lib/x86_64-linux-gnu/firebird/3.0
park_pid=""
fb_pid=""
fb_port=""
fb_password=""

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# An embedded-only client configuration, so isql never falls back to a server by accident.
embedded_env() {
  if [ ! -d "$work/fbembedded" ]; then
    mkdir -p "$work/fbembedded"
    for entry in "$fbroot"/*; do
      [ "$(basename "$entry")" = firebird.conf ] || ln -s "$entry" "$work/fbembedded/"
    done
    { cat "$fbroot/firebird.conf" 2>/dev/null || true; echo "Providers = Engine12"; } >"$work/fbembedded/firebird.conf"
  fi
  echo "$work/fbembedded"
}

# stage_install DEST: program, demo settings and the demo database.
stage_install() {
  local dest="$1"
  mkdir -p "$work/lock" "$work/appdata"
  FIREBIRD_LOCK="$work/lock" bash "$root/scripts/stage.sh" "$build" "$dest" >/dev/null
}

# without_documents_trigger FILE: the database as it was before documents told of their
# changes, so the kiosk reads the generator at every tick: the "before" of a comparison.
without_documents_trigger() {
  echo 'drop trigger "pvlhseis_changed"; commit;' |
    FIREBIRD_LOCK="$work/lock" isql-fb -q -b -user SYSDBA "$1"
}

# start_park DEST PORT [extra env assignments...]: starts ornis_park offscreen; sets park_pid.
# The program takes a port the system picks and says which: `port` is set to it (PORT is only a
# placeholder), so no other program's connection can take a port picked beforehand.
# Its output goes to $park_log (default $work/park.log).
start_park() {
  local dest="$1" log="${park_log:-$work/park.log}" from
  shift 2
  from=$(($(stat -c %s "$log" 2>/dev/null || echo 0) + 1))
  # Run from the work folder with core files allowed, so a crash leaves its core there.
  (
    cd "$work" && ulimit -c unlimited 2>/dev/null
    exec env QT_QPA_PLATFORM=offscreen ORNIS_PARK_PORT=0 FIREBIRD_LOCK="$work/lock" \
      APPDATA="$work/appdata" ORNIS_LPT_DEVICE="${ORNIS_LPT_DEVICE:-$work/book.bin}" "$@" \
      "$dest/ornis_park/ornis_park" </dev/null >>"$log" 2>&1
  ) &
  park_pid=$!
  port=""
  for _ in $(seq 1 300); do
    [ -n "$port" ] || port=$(tail -c +"$from" "$log" 2>/dev/null | sed -n 's/^Port: \([0-9][0-9]*\)$/\1/p' | head -n 1)
    if [ -n "$port" ] && curl -s -o /dev/null "http://127.0.0.1:$port/\$/start" 2>/dev/null; then return 0; fi
    if ! kill -0 "$park_pid" 2>/dev/null; then
      # The work folder goes when the script ends: what the program said is shown here.
      echo "ornis_park ended at start; the end of $log:"
      tail -n 15 "$log" 2>/dev/null | sed 's/^/  | /'
      return 1
    fi
    sleep 0.2
  done
  echo "ornis_park did not answer${port:+ on port $port}"
  return 1
}

# Ends ornis_park as the service manager does; returns its exit status (0 is a clean end).
stop_park() {
  [ -n "$park_pid" ] || return 0
  kill -TERM "$park_pid" 2>/dev/null
  for _ in $(seq 1 150); do kill -0 "$park_pid" 2>/dev/null || break; sleep 0.2; done
  kill -KILL "$park_pid" 2>/dev/null
  wait "$park_pid" 2>/dev/null
  local status=$?
  park_pid=""
  return "$status"
}

# A Firebird server of our own on a free loopback port, run as user firebird (needs root).
fb_server_prepare() {
  [ "$(id -u)" = 0 ] || { echo "the Firebird server run needs root (it runs the server as user firebird)"; return 1; }
  local secdb=/var/lib/firebird/3.0/system/security3.fdb
  mkdir -p "$work/fbserver/root" "$work/fbserver/lock" "$work/fbserver/data"
  chmod 755 "$work" "$work/fbserver"
  for entry in "$fbroot"/*; do
    [ "$(basename "$entry")" = firebird.conf ] || ln -s "$entry" "$work/fbserver/root/"
  done
  cp "$secdb" "$work/fbserver/security3.fdb"
  fb_port=$(free_port)
  cat >"$work/fbserver/root/firebird.conf" <<CONF
RemoteServicePort = $fb_port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $work/fbserver/security3.fdb
CONF
  fb_password="ld$(od -An -N6 -tx1 /dev/urandom | tr -d ' \n')"
  echo "create or alter user SYSDBA password '$fb_password' using plugin Srp; commit;" |
    FIREBIRD="$work/fbserver/root" FIREBIRD_LOCK="$work/fbserver/lock" isql-fb -q -user SYSDBA \
      "$work/fbserver/security3.fdb" || return 1
  FIREBIRD_LOCK="$work/fbserver/lock" bash "$root/scripts/create-db.sh" "$work/fbserver/data/main.fdb" >/dev/null || return 1
  chown -R firebird:firebird "$work/fbserver/security3.fdb" "$work/fbserver/lock" "$work/fbserver/data"
}

fb_server_start() {
  setpriv --reuid=firebird --regid=firebird --init-groups \
    env FIREBIRD="$work/fbserver/root" FIREBIRD_LOCK="$work/fbserver/lock" /usr/sbin/firebird \
    </dev/null >>"$work/fbserver/server.log" 2>&1 &
  fb_pid=$!
  for _ in $(seq 1 100); do
    ss -ltn 2>/dev/null | grep -q "127.0.0.1:$fb_port " && return 0
    sleep 0.1
  done
  echo "the Firebird server did not listen on $fb_port"
  return 1
}

fb_server_stop() {
  [ -n "$fb_pid" ] || return 0
  kill -TERM "$fb_pid" 2>/dev/null
  for _ in $(seq 1 100); do kill -0 "$fb_pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$fb_pid" 2>/dev/null
  wait "$fb_pid" 2>/dev/null
  fb_pid=""
}

# Points an installation's settings.ini at the server database.
use_fb_server() {
  local dest="$1"
  python3 - "$dest/settings.ini" "127.0.0.1/$fb_port:$work/fbserver/data/main.fdb" "$fb_password" <<'PY'
import sys, re
path, location, password = sys.argv[1:]
text = open(path, encoding='utf-8').read()
text = re.sub(r'(?m)^password=.*$', 'password=' + password, text)
text = text.replace('[DB]\n', '[DB]\npath=' + location + '\n', 1)
open(path, 'w', encoding='utf-8').write(text)
PY
}

rss_kb() { awk '/VmRSS/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }
