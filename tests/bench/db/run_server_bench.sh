#!/usr/bin/env bash
# Runs a database benchmark (db_bench, docs_bench) embedded and through a private Firebird server
# holding the demo data (started and stopped around the run; needs root to run the server as user
# firebird).
#   run_server_bench.sh DB_BENCH_BINARY [BENCHMARK_ARGS...]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
[ $# -ge 1 ] || { echo "usage: $0 DB_BENCH_BINARY [BENCHMARK_ARGS...]" >&2; exit 2; }
exec bash "$here/../../integration/db/run_with_server.sh" --demo "$@"
