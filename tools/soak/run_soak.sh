#!/bin/bash
# `make soak`: builds grevik and grevik-soak, starts the server with the sample settings on free
# loopback ports (quiet logging), runs the soak against it (mixed commands with checkpoints,
# then idle connections) and stops everything on exit. The exit code is grevik-soak's; a
# server that dies during the run fails it too.
# Overridable: SOAK_SECONDS (600), SOAK_CONNECTIONS (500), SOAK_IDLE (10000),
# SOAK_THINK_MS (20), BUILD_DIR (build, RelWithDebInfo).
set -euo pipefail

cd "$(dirname "$0")/../.."
seconds=${SOAK_SECONDS:-600}
connections=${SOAK_CONNECTIONS:-500}
idle=${SOAK_IDLE:-10000}
think_ms=${SOAK_THINK_MS:-20}
build=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$jobs" --target grevik grevik-soak

# Every connection is a socket at both ends, plus the server's own files.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
needed=$((connections + idle + 200))
if [ "$(ulimit -n)" != unlimited ] && [ "$(ulimit -n)" -lt "$needed" ]; then
  echo "note: only $(ulimit -n) open files allowed; $needed would be safe" >&2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/grevik-soak.XXXXXX")
server_pid=
stop_all() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    for _ in $(seq 300); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
    if kill -KILL "$server_pid" 2>/dev/null; then
      echo "note: the server did not stop within 30 s of SIGTERM and was killed" >&2
    fi
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop_all EXIT
trap 'exit 130' INT TERM

source tools/local-ports.sh

# The sample settings with free loopback ports and quiet logging.
port=$(free_port)
http_port=$(free_port)
mkdir "$work/grevik"
cp "$build/grevik" "$work/grevik/grevik"
sed -e "s/^TCPHost=.*/TCPHost=127.0.0.1/" -e "s/^TCPPort=.*/TCPPort=$port/" \
    -e "s/^BindingIp=.*/BindingIp=127.0.0.1/" -e "s/^BindingPort=.*/BindingPort=$http_port/" \
    -e "s/^LEVEL=.*/LEVEL=3/" -e "s/^DEBUGLEVEL=.*/DEBUGLEVEL=0/" \
    config/grevik.ini >"$work/grevik/grevik.ini"
(cd "$work/grevik" && GREVIK_LOCK_DIR="$work/grevik" exec ./grevik >"$work/server.out" 2>&1) &
server_pid=$!
wait_for_port "$port" "$server_pid" grevik

status=0
"$build/grevik-soak" --host 127.0.0.1 --port "$port" --pid "$server_pid" \
    --connections "$connections" --seconds "$seconds" --idle "$idle" --think-ms "$think_ms" ||
  status=$?
if ! kill -0 "$server_pid" 2>/dev/null; then
  server_status=0
  wait "$server_pid" || server_status=$?
  server_pid=
  echo "PROBLEM: the server ended during the run (exit status $server_status); its last words:" >&2
  tail -n 20 "$work/server.out" >&2
  find "$work/grevik/LOG" -name '*.log' -exec tail -n 20 {} + >&2
  status=1
fi
echo "server files after the run (traffic logs and the like): $(du -sh "$work/grevik" | cut -f1)"
exit "$status"
