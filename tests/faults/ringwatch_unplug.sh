#!/usr/bin/env bash
# ringwatch reading a serial caller-ID box, or watching a caller-ID modem, whose device goes away
# and comes back while calls arrive: the device is a pty made by socat, closed and made again
# under the same name. The box's silent port is reopened after its reset interval, the modem's
# every retry interval, so calls sent after the device is back are logged again; the program
# stays up and does not spin while the device is gone.
# Prints figures and PASS or FAIL.   ringwatch_unplug.sh [--build DIR] [--rounds 3] [--kind box|modem|both]
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build"
rounds=3
kinds="box modem"
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --kind) kinds="$2"; [ "$kinds" = both ] && kinds="box modem"; shift 2 ;;
    *) echo "unknown option $1"; exit 2 ;;
  esac
done
bin="$build/calls/ringwatch"
[ -x "$bin" ] || { echo "no $bin: build it first"; exit 2; }
command -v socat >/dev/null || { echo "socat is missing"; exit 2; }
work="$(mktemp -d)"
rw="" box=""
cleanup() {
  [ -n "$box" ] && kill "$box" 2>/dev/null
  [ -n "$rw" ] && { kill "$rw" 2>/dev/null; wait "$rw" 2>/dev/null; }
  rm -rf "$work"
}
trap cleanup EXIT


plug() {
  socat "pty,raw,echo=0,link=$work/com1" "pty,raw,echo=0,link=$work/box" 2>/dev/null &
  box=$!
  for _ in $(seq 1 100); do [ -e "$work/com1" ] && [ -e "$work/box" ] && return 0; sleep 0.05; done
  echo "socat made no pty"
  return 1
}
unplug() {
  kill "$box" 2>/dev/null
  wait "$box" 2>/dev/null
  box=""
  rm -f "$work/com1" "$work/box"
}
call() {
  [ -e "$work/box" ] || return 0
  if [ "$kind" = box ]; then
    printf '%s\r\n=' "$1" >"$work/box" 2>/dev/null
  else
    printf 'RING\r\nNMBR=%s\r\nNAME=TEST\r\n' "$1" >"$work/box" 2>/dev/null
  fi
}
logged() { cat "$work"/prog/*tapi.log 2>/dev/null | tr -d '\r' | grep -c -- "$1"; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$rw/stat"; }

run_kind() {
rm -rf "$work/prog"
mkdir "$work/prog"
cp "$bin" "$work/prog/ringwatch"
plug || exit 1
if [ "$kind" = box ]; then
  # No line devices (":" lists none), so the serial box is the only source.
  printf "[comdevice1]\nport=1\nreset_com_seconds=2\n" >"$work/prog/tapi.ini"
  QT_QPA_PLATFORM=offscreen RINGWATCH_COM_DEVICE="$work/com%1" RINGWATCH_MODEMS=":" \
    "$work/prog/ringwatch" 1 </dev/null >"$work/ringwatch.log" 2>&1 &
else
  # The pty is the one modem named in tapi.ini; no serial box.
  printf "[machine]\nmodems=%s\n" "$work/com1" >"$work/prog/tapi.ini"
  QT_QPA_PLATFORM=offscreen "$work/prog/ringwatch" 1 </dev/null >"$work/ringwatch.log" 2>&1 &
fi
rw=$!
sleep 2
for round in $(seq 1 "$rounds"); do
  # Calls while plugged in: each must reach the log.
  for i in 1 2 3; do
    n="21055${round}${i}000"
    call "$n"
    sent_plugged=$((sent_plugged + 1))
    sleep 0.3
  done
  sleep 1
  for i in 1 2 3; do
    [ "$(logged "21055${round}${i}000")" -ge 1 ] || lost_plugged=$((lost_plugged + 1))
  done
  idle_before=$(cpu_ticks)
  sleep 3
  idle=$(( $(cpu_ticks) - idle_before ))
  # Unplugged for 3 s while calls keep coming (they have nowhere to go).
  unplug
  before=$(cpu_ticks)
  for i in 1 2 3; do call "6900${round}${i}00000"; sleep 1; done
  spent=$(( $(cpu_ticks) - before ))
  # 3 s of wall time: a program polling the dead device spends much of it (idle: about 0).
  if [ "$spent" -gt 30 ]; then
    echo "$kind round $round: FAIL ringwatch used $spent CPU ticks in 3 s with the device gone"
    failures=$((failures + 1))
  fi
  kill -0 "$rw" 2>/dev/null || { echo "$kind round $round: FAIL ringwatch ended while unplugged"; failures=$((failures + 1)); break; }
  # Plugged back: after the reset interval the port is open again.
  plug || exit 1
  back=""
  for t in $(seq 1 40); do
    call "2109${round}$(printf '%02d' "$t")0000"
    sleep 0.5
    if [ "$(logged "2109${round}$(printf '%02d' "$t")0000")" -ge 1 ]; then back=$t; break; fi
  done
  if [ -n "$back" ]; then
    echo "$kind round $round: ok; first call logged $(awk -v t="$back" 'BEGIN{printf "%.1f", t*0.5}') s after plugging back; CPU ticks in 3 s unplugged $spent, plugged and idle $idle"
  else
    echo "$kind round $round: FAIL no call logged within 20 s after plugging back"
    failures=$((failures + 1))
  fi
done
kill -0 "$rw" 2>/dev/null || { echo "$kind: FAIL ringwatch is not running at the end"; failures=$((failures + 1)); }
kill "$rw" 2>/dev/null; wait "$rw" 2>/dev/null; rw=""
unplug
}

failures=0
sent_plugged=0
lost_plugged=0
for kind in $kinds; do run_kind; done
echo "calls sent while plugged in: $sent_plugged, not logged: $lost_plugged"
[ "$lost_plugged" = 0 ] || failures=$((failures + 1))
[ "$failures" = 0 ] && echo PASS || { echo FAIL; tail -5 "$work/ringwatch.log"; }
[ "$failures" = 0 ]
