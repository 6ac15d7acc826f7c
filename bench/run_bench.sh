#!/bin/bash
# `make bench`: Grevik (quiet logging and the sample settings) against Redis under the same
# load (grevik-loadgen at 1, 50 and 500 connections, lock and ping workloads), one table of
# figures and ratios (server CPU per request from /proc: user + system time of the server
# process over the requests answered), then the micro-benchmarks. Everything it starts is
# stopped on exit.
# Needs redis-server, which `make bench` installs.
# Overridable: BENCH_SECONDS (per run, default 10), BENCH_MIN_TIME (micro-benchmarks, 0.05),
# BENCH_CONNECTIONS ("1 50 500"), BENCH_WORKLOADS ("lock ping"), BUILD_DIR (build-bench).
set -euo pipefail

cd "$(dirname "$0")/.."
seconds=${BENCH_SECONDS:-10}
min_time=${BENCH_MIN_TIME:-0.05}
connections=${BENCH_CONNECTIONS:-"1 50 500"}
workloads=${BENCH_WORKLOADS:-"lock ping"}
build=${BUILD_DIR:-build-bench}
jobs=${JOBS:-$(nproc)}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGREVIK_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target all grevik-loadgen
[ -x "$build/grevik-loadgen" ] || { echo "grevik-loadgen was not built" >&2; exit 1; }

# Every connection is a socket at both ends, plus the server's own files.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
if [ "$(ulimit -n)" != unlimited ] && [ "$(ulimit -n)" -lt 2200 ]; then
  echo "note: only $(ulimit -n) open files allowed; 500 connections may fail" >&2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/grevik-bench.XXXXXX")
pids=()
stop_all() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap stop_all EXIT
trap 'exit 130' INT TERM

source tools/local-ports.sh

# Two servers on free loopback ports: "quiet" has the sample settings with LEVEL=3 and
# DEBUGLEVEL=0, "sample" the sample settings as they stand (every log level written).
start_grevik() {  # name, extra sed options...
  local name=$1 port http
  port=$(free_port)
  http=$(free_port)
  mkdir "$work/$name"
  cp "$build/grevik" "$work/$name/grevik"
  sed -e "s/^TCPHost=.*/TCPHost=127.0.0.1/" -e "s/^TCPPort=.*/TCPPort=$port/" \
      -e "s/^BindingIp=.*/BindingIp=127.0.0.1/" -e "s/^BindingPort=.*/BindingPort=$http/" \
      "${@:2}" config/grevik.ini >"$work/$name/grevik.ini"
  (cd "$work/$name" && GREVIK_LOCK_DIR="$work/$name" exec ./grevik >/dev/null 2>&1) &
  pids+=($!)
  wait_for_port "$port" "$!" "grevik ($name)"
  # The HTTP port opens after the command port; wait for it, or the next free_port may pick it.
  wait_for_port "$http" "$!" "grevik ($name) HTTP"
  eval "${name}_port=$port ${name}_pid=$!"
}
start_grevik quiet -e "s/^LEVEL=.*/LEVEL=3/" -e "s/^DEBUGLEVEL=.*/DEBUGLEVEL=0/"
start_grevik sample

redis_port=$(free_port)
redis-server --bind 127.0.0.1 --port "$redis_port" --save "" --appendonly no \
    --dir "$work" --maxclients 10000 --logfile "$work/redis.log" &
pids+=($!)
redis_pid=$!
wait_for_port "$redis_port" "$!" redis-server

field() { sed -n "s/.*\"$1\":\"\{0,1\}\([^,\"}]*\).*/\1/p" <<<"$2"; }

# User + system clock ticks of a process so far.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
ticks_per_second=$(getconf CLK_TCK)

# Prints the load generator's JSON line and the server's CPU microseconds per request.
loadgen() {  # port, server pid, workload, connections, extra options...
  local before after
  before=$(cpu_ticks "$2")
  "$build/grevik-loadgen" --host 127.0.0.1 --port "$1" --workload "$3" \
      --connections "$4" --seconds "$seconds" "${@:5}" >"$work/loadgen.out" ||
    echo "warning: some connections failed ($3, $4, port $1 ${5:-})" >&2
  after=$(cpu_ticks "$2")
  local line requests
  line=$(tail -n 1 "$work/loadgen.out")
  requests=$(field requests "$line")
  echo "$line $(awk -v t=$((after - before)) -v r="${requests:-0}" -v hz="$ticks_per_second" \
      'BEGIN { printf "%.1f", (r > 0 ? t / hz * 1e6 / r : 0) }')"
}

rows=()
for workload in $workloads; do
  for n in $connections; do
    echo "running $workload with $n connections (${seconds} s for each server)..." >&2
    q=$(loadgen "$quiet_port" "$quiet_pid" "$workload" "$n")
    s=$(loadgen "$sample_port" "$sample_pid" "$workload" "$n")
    r=$(loadgen "$redis_port" "$redis_pid" "$workload" "$n" --redis "127.0.0.1:$redis_port")
    rows+=("$workload $n $(field rps "$q") $(field p50_ms "$q") $(field p99_ms "$q") \
$(field rps "$s") $(field p99_ms "$s") $(field rps "$r") $(field p50_ms "$r") $(field p99_ms "$r") \
${q##* } ${s##* } ${r##* }")
  done
done

echo
echo "grevik quiet: LEVEL=3 DEBUGLEVEL=0; grevik sample: config/grevik.ini as it stands"
echo "us/req: server CPU (user + system) per request answered; load average at the end: \
$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%s\n' "${rows[@]}" | awk '
  function ratio(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "-" }
  BEGIN {
    printf "%-6s %5s | %9s %7s %7s | %9s %7s | %9s %7s %7s | %7s %7s %7s | %6s %6s %6s | %7s %7s\n",
           "load", "conns", "quiet/s", "p50 ms", "p99 ms", "sample/s", "p99 ms", "redis/s",
           "p50 ms", "p99 ms", "q/r rps", "q/r p99", "s/r rps", "q us", "s us", "r us",
           "q/r cpu", "s/r cpu"
  }
  {
    printf "%-6s %5s | %9.0f %7.3f %7.3f | %9.0f %7.3f | %9.0f %7.3f %7.3f | %7s %7s %7s | %6.1f %6.1f %6.1f | %7s %7s\n",
           $1, $2, $3, $4, $5, $6, $7, $8, $9, $10, ratio($3, $8), ratio($5, $10), ratio($6, $8),
           $11, $12, $13, ratio($11, $13), ratio($12, $13)
  }'
echo

for program in "$build"/bench/*_bench; do
  echo "== $(basename "$program")"
  "$program" --benchmark_min_time="$min_time"
done
