# Sourced by the database scripts. embedded_engine_only WORK: a private Firebird configuration in
# WORK/root that offers only the embedded engine, so a local file never quietly goes through a
# running server and a failure shows instead; and a lock folder of our own when the shared one
# belongs to another user (mode 0770). Exports FIREBIRD (and FIREBIRD_LOCK then).
embedded_engine_only() {
  local fbroot="/usr/lib/x86_64-linux-gnu/firebird/3.0" entry
  mkdir "$1/root"
  for entry in "$fbroot"/*; do
    [ "$(basename "$entry")" = firebird.conf ] || ln -s "$entry" "$1/root/"
  done
  { cat "$fbroot/firebird.conf" 2>/dev/null || true; echo "Providers = Engine12"; } >"$1/root/firebird.conf"
  export FIREBIRD="$1/root"
  if [ -z "${FIREBIRD_LOCK:-}" ] && [ -d /tmp/firebird ] && ! [ -w /tmp/firebird ]; then
    export FIREBIRD_LOCK="${TMPDIR:-/tmp}/firebird-lock-$(id -u)"
    mkdir -p "$FIREBIRD_LOCK"
  fi
}
