#!/usr/bin/env bash
# Installs ringwatch for the user running this script and starts it at every login to the desktop.
#   $prefix/ringwatch        the program; tapi.ini and the daily call logs are written beside it
#   ~/.config/autostart/     ringwatch<alias>.desktop, an XDG autostart entry
# Options: --alias A (the line alias, default none), --quiet (start hidden: the "#" argument),
#          --prefix DIR (default ${XDG_DATA_HOME:-~/.local/share}/ringwatch), --build DIR.
# Run again after an update: the program is replaced; tapi.ini and the logs stay.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORNIS_BUILD_DIR:-$root/build}"
prefix="${XDG_DATA_HOME:-$HOME/.local/share}/ringwatch"
alias_name=""
quiet=0
while [ $# -gt 0 ]; do
  case "$1" in
    --alias) alias_name="$2"; shift 2 ;;
    --quiet) quiet=1; shift ;;
    --prefix) prefix="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    *) echo "unknown option $1"; exit 2 ;;
  esac
done

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORNIS_TESTS=OFF -DORNIS_BENCH=OFF
fi
cmake --build "$build" --target ringwatch

mkdir -p "$prefix"
# Replaced through a new file, so a copy that is running keeps its old program until it ends.
install -m 755 "$build/calls/ringwatch" "$prefix/ringwatch.new"
mv -f "$prefix/ringwatch.new" "$prefix/ringwatch"

# Exec quotes every argument as XDG desktop entries ask ("#" would otherwise be reserved).
exec_line="\"$prefix/ringwatch\" \"$alias_name\""
[ "$quiet" = 1 ] && exec_line="$exec_line \"#\""
autostart="${XDG_CONFIG_HOME:-$HOME/.config}/autostart"
mkdir -p "$autostart"
entry="$autostart/ringwatch$alias_name.desktop"
escaped=$(printf '%s' "$exec_line" | sed 's/[&|\\]/\\&/g')
sed "s|@EXEC@|$escaped|" "$root/deploy/ringwatch.desktop" >"$entry"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$entry"; fi

echo "ringwatch: installed in $prefix; starts at login through $entry"
if [ "$(id -u)" -ne 0 ] && ! id -nG | grep -qw dialout; then
  echo "ringwatch: $(id -un) is not in the group dialout, so serial ports will not open:"
  echo "  sudo usermod -aG dialout $(id -un)   (then log out and in again)"
fi
