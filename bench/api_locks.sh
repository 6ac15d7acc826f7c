#!/bin/bash
# /api/locks/ with API_LOCKS record locks held (default 10000) against a LOCK/UNLOCK loop:
# starts a Grevik with the sample settings and quiet logging, runs bench/api_locks_load.cc
# (API_ROUNDS rounds, default 1, of API_SECONDS per phase, default 10) and stops it. BUILD_DIR
# (default build-bench) names the build to use; it is made when missing.
set -euo pipefail

cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-bench}
if [ ! -x "$build/bench/api_locks_load" ] || [ ! -x "$build/grevik" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGREVIK_TESTS=OFF >/dev/null
  cmake --build "$build" -j "${JOBS:-$(nproc)}" --target grevik api_locks_load
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/grevik-api-bench.XXXXXX")
pid=
stop() {
  if [ -n "$pid" ]; then kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT TERM

source tools/local-ports.sh
port=$(free_port)
http=$(free_port)
cp "$build/grevik" "$work/grevik"
sed -e "s/^TCPHost=.*/TCPHost=127.0.0.1/" -e "s/^TCPPort=.*/TCPPort=$port/" \
    -e "s/^BindingIp=.*/BindingIp=127.0.0.1/" -e "s/^BindingPort=.*/BindingPort=$http/" \
    -e "s/^LEVEL=.*/LEVEL=3/" -e "s/^DEBUGLEVEL=.*/DEBUGLEVEL=0/" \
    config/grevik.ini >"$work/grevik.ini"
(cd "$work" && GREVIK_LOCK_DIR="$work" exec ./grevik >/dev/null 2>&1) &
pid=$!
wait_for_port "$port" "$pid" grevik
wait_for_port "$http" "$pid" "grevik HTTP"

"$build/bench/api_locks_load" --port "$port" --http-port "$http" --locks "${API_LOCKS:-10000}" \
    --seconds "${API_SECONDS:-10}" --rounds "${API_ROUNDS:-1}"
