#!/usr/bin/env bash
# Installs every Debian and npm package the project needs on a Debian 12 machine.
# Safe to run again: apt and npm skip what is already there.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

packages=(
  # build
  build-essential cmake ninja-build pkg-config git clang-format clang-tidy ccache
  # Qt 6 (GUI, tray, printing, serial port, network)
  qt6-base-dev qt6-serialport-dev libqt6serialport6 libgl-dev
  # Firebird: client headers, client library, embedded engine, isql, a server for tests
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils firebird3.0-server
  # HTTP server, barcode
  libboost1.81-dev libzint-dev
  # HTTPS (Boost.Beast over OpenSSL)
  libssl-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # browser tests (Node.js itself is added below when the machine lacks it)
  chromium
  # printing tests
  cups cups-client cups-bsd printer-driver-cups-pdf poppler-utils zbar-tools
  # serial and desktop tests
  socat xvfb xauth trayer faketime procps psmisc fonts-dejavu-core fonts-liberation
  # memory checks of code that Qt calls back into
  valgrind
)

$SUDO apt-get update
# Debian's nodejs conflicts with a Node.js that ships its own npm: add it only when missing.
if ! command -v npm >/dev/null 2>&1; then packages+=(nodejs npm); fi
$SUDO apt-get install -y --no-install-recommends "${packages[@]}"

# The server package may start a Firebird service; tests start their own server by hand.
if command -v systemctl >/dev/null 2>&1 && systemctl is-active --quiet firebird3.0 2>/dev/null; then
  $SUDO systemctl stop firebird3.0 || true
  $SUDO systemctl disable firebird3.0 || true
fi

# Browser tests drive Debian's chromium through playwright-core (no browser download).
cd "$here/tests/e2e"
if [ ! -d node_modules/playwright-core ]; then
  npm install --no-audit --no-fund
fi
