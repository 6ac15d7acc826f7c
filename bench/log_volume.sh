#!/bin/bash
# Log bytes a day at the sample settings: starts a Grevik with config/grevik.ini as it stands
# (only the ports and addresses changed), runs bench/log_volume_load.cc for LOG_SECONDS (default
# 120) with LOG_WORKSTATIONS workstations (default 50) and a console (LOG_CONSOLE=0: none),
# stops it and prints the bytes of the server log, the traffic files and both, and those
# figures times the runs that fit in a day. BUILD_DIR (default build) names the build.
set -euo pipefail

cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
seconds=${LOG_SECONDS:-120}
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target grevik log_volume_load >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/grevik-log-volume.XXXXXX")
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
cp -r wwwroot "$work/wwwroot"
mkdir "$work/LOGS"
sed -e "s/^TCPHost=.*/TCPHost=127.0.0.1/" -e "s/^TCPPort=.*/TCPPort=$port/" \
    -e "s/^BindingIp=.*/BindingIp=127.0.0.1/" -e "s/^BindingPort=.*/BindingPort=$http/" \
    config/grevik.ini >"$work/grevik.ini"
(cd "$work" && GREVIK_LOCK_DIR="$work" exec ./grevik >/dev/null 2>&1) &
pid=$!
wait_for_port "$port" "$pid" grevik
wait_for_port "$http" "$pid" "grevik HTTP"
# What start-up wrote is not part of the day.
sleep 1
before=$(cat "$work"/LOG/*/* 2>/dev/null | wc -c)

"$build/bench/log_volume_load" --port "$port" --http-port "$http" --seconds "$seconds" \
    --workstations "${LOG_WORKSTATIONS:-50}" --console "${LOG_CONSOLE:-1}"
sleep 1
log=$(( $(cat "$work"/LOG/*/* | wc -c) - before ))
traffic=$(find "$work/LOGS" -type f -exec cat {} + | wc -c)
runs=$(( 86400 / seconds ))
printf 'server log: %d bytes in %d s, %d MB a day\n' "$log" "$seconds" $(( log * runs >> 20 ))
printf 'traffic files: %d bytes in %d s, %d MB a day\n' "$traffic" "$seconds" \
    $(( traffic * runs >> 20 ))
printf 'both: %d MB a day\n' $(( (log + traffic) * runs >> 20 ))
