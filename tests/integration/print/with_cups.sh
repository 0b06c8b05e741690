#!/usr/bin/env bash
# Runs a test program against a CUPS scheduler of its own: a private cupsd on a socket in a
# temporary folder, with two cups-pdf queues (OrnisPdf, the default, and OrnisOther). The
# program gets CUPS_SERVER pointing at it; PDFs land in $HOME/PDF. The scheduler is stopped and
# its folder removed at the end, whatever happens.
#   with_cups.sh PROGRAM [ARGS...]
set -uo pipefail
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: the cups-pdf backend runs only under a scheduler started as root" >&2
  # CI runs as root: a skip there would hide a broken machine.
  [ -n "${CI:-}" ] && exit 1
  exit 77
fi
for tool in cupsd lpadmin lpstat pdftotext pdftoppm pdfinfo zbarimg perl; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
[ -x /usr/lib/cups/backend/cups-pdf ] || { echo "missing the cups-pdf backend" >&2; exit 1; }

dir="$(mktemp -d /tmp/ornis-cups.XXXXXX)"
chmod 755 "$dir"
mkdir -p "$dir"/{spool,cache,state,log}
mkdir -m 1777 "$dir/tmp"
cat >"$dir/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel warn
WebInterface No
Browsing Off
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
cat >"$dir/cups-files.conf" <<CONF
ServerRoot $dir
RequestRoot $dir/spool
CacheDir $dir/cache
StateDir $dir/state
TempDir $dir/tmp
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
SystemGroup root
CONF

cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" >"$dir/cupsd.out" 2>&1 &
cupsd_pid=$!
cleanup() {
  kill "$cupsd_pid" 2>/dev/null
  wait "$cupsd_pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

export CUPS_SERVER="$dir/cups.sock"
# lpstat -r exits 0 even while the scheduler is down: read its words.
for _ in $(seq 100); do
  lpstat -r 2>/dev/null | grep -q "is running" && break
  kill -0 "$cupsd_pid" 2>/dev/null || { cat "$dir/cupsd.out" >&2; exit 1; }
  sleep 0.1
done
# Like most printers, the queues get an unprintable border (a quarter inch): text must start at
# the printable area's corner, not at the paper's edge.
ppd="$dir/pdf.ppd"
awk '/^\*ImageableArea [^:]+: "/ {
       split($0, q, "\""); split(q[2], v, " ");
       printf "%s\"%g %g %g %g\"\n", q[1], v[1] + 18, v[2] + 18, v[3] - 18, v[4] - 18; next }
     { print }' /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd >"$ppd"
# cups-pdf turns the PostScript of pdftocairo back into PDF with Ghostscript. pdftocairo writes
# every subset of one font (the plain Latin glyphs and the Greek ones of a receipt) under the same
# FontName; Ghostscript takes same-named fonts for one font and draws the clashing glyphs as
# Type 3 pictures without text, so the PDF reads back with characters missing although it looks
# right. A last filter gives each font its own name; nothing else in the job changes.
filter="$dir/unique-font-names"
cat >"$filter" <<'FILTER'
#!/bin/sh
[ -n "$6" ] && exec <"$6"
exec perl -pe 's{^(/FontName /\S+) def$}{$1 . "-" . ++$n . " def"}e'
FILTER
chmod 755 "$filter"
sed -i "/^\*ModelName:/a *cupsFilter: \"application/vnd.cups-postscript 0 $filter\"" "$ppd"
grep -q "^\*cupsFilter: .*unique-font-names" "$ppd" || { echo "could not add the filter to $ppd" >&2; exit 1; }
for queue in OrnisOther OrnisPdf; do
  lpadmin -p "$queue" -v cups-pdf:/ -P "$ppd" -o pdftops-renderer-default=pdftocairo -E 2>/dev/null ||
    { echo "lpadmin failed for $queue" >&2; exit 1; }
done
lpadmin -d OrnisPdf
mkdir -p "$HOME/PDF"
export ORNIS_PDF_DIR="$HOME/PDF"

"$@"
rc=$?
[ $rc -eq 0 ] || tail -n 30 "$dir/log/error_log" >&2 2>/dev/null
exit $rc
