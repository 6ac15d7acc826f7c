#!/usr/bin/env bash
# Requests per second of the Grevik HTTP endpoint beside nginx on this machine: the same 1 KiB
# file and the same 404 page, with keep-alive on and off, measured with wrk in one run.
#
#   bench/http_vs_nginx.sh <server-program> [seconds per case]
#
# The server program (build/grevik, or any program that serves the wwwroot folder beside it
# with the settings file named after it) runs as a copy in a temporary folder, with its own
# settings: HTTP on 127.0.0.1:$GREVIK_PORT, log at level 3 (no line per request), one
# ResponseHeaders line. nginx gets the same files, header and backlog on $NGINX_PORT.
# Besides requests per second it prints the CPU time each server spent per request, which
# stays meaningful when other work shares the machine. Needs wrk, nginx and curl.
set -euo pipefail

server=${1:?usage: $0 <server-program> [seconds]}
seconds=${2:-10}
grevik_port=${GREVIK_PORT:-18711}
nginx_port=${NGINX_PORT:-18712}
connections=${CONNECTIONS:-32}
threads=${THREADS:-2}

work=$(mktemp -d)
chmod 755 "$work"
server_pid=""
nginx_pid=""
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  [[ -n $nginx_pid ]] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The same content for both servers.
mkdir -p "$work/grevik/wwwroot" "$work/nginx/wwwroot" "$work/nginx/temp"
head -c 1024 /dev/zero | tr '\0' 'x' >"$work/grevik/wwwroot/file.html"
echo '<html><body><h1>404 NOT FOUND</h1></body></html>' >"$work/grevik/wwwroot/404.html"
cp "$work/grevik/wwwroot/"* "$work/nginx/wwwroot/"
chmod -R a+rX "$work"
program="$work/grevik/$(basename "$server")"
cp "$server" "$program"
settings="${program%.*}.ini"
[[ $(basename "$program") == *.* ]] || settings="$program.ini"
export GREVIK_LOCK_DIR="$work/grevik"

wait_for_port() {
  for _ in $(seq 100); do
    curl -s -o /dev/null "http://127.0.0.1:$1/file.html" && return 0
    sleep 0.1
  done
  echo "nothing answers on port $1" >&2
  exit 1
}

start_grevik() {  # $1: KeepAlive value
  cat >"$settings" <<INI
[SERVER]
TCPHost=127.0.0.1
TCPPort=0
[LOG]
LEVEL=3
DEBUGLEVEL=0
[HTTPServer]
ListenQueue=511
KeepAlive=$1
BindingIp=127.0.0.1
BindingPort=$grevik_port
[ResponseHeaders]
X-Served-By=Grevik
INI
  (cd "$work/grevik" && exec "$program" >/dev/null 2>&1) &
  server_pid=$!
  wait_for_port "$grevik_port"
  # The settings reader trusts its cache only once the file is a few seconds old; a file
  # this fresh would be read again for every reply.
  sleep 4
}

start_nginx() {  # $1: keepalive_timeout
  cat >"$work/nginx/nginx.conf" <<CONF
worker_processes auto;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $work/nginx/temp;
  proxy_temp_path $work/nginx/temp;
  fastcgi_temp_path $work/nginx/temp;
  uwsgi_temp_path $work/nginx/temp;
  scgi_temp_path $work/nginx/temp;
  keepalive_timeout $1;
  keepalive_requests 1000000;
  types { text/html html; }
  server {
    listen 127.0.0.1:$nginx_port backlog=511;
    root $work/nginx/wwwroot;
    add_header X-Served-By Grevik always;
    error_page 404 /404.html;
  }
}
CONF
  nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
  nginx_pid=$!
  wait_for_port "$nginx_port"
}

stop_servers() {
  kill "$server_pid" "$nginx_pid"
  wait "$server_pid" "$nginx_pid" 2>/dev/null || true
  server_pid=""
  nginx_pid=""
}

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() {  # user and system time of the given processes, in clock ticks
  local total=0 pid
  for pid in "$@"; do
    total=$((total + $(awk '{ print $14 + $15 }' "/proc/$pid/stat")))
  done
  echo "$total"
}

# Prints "<requests per second> <CPU microseconds per request>" of one wrk run.
# $1: port, $2: path, $3: extra wrk arguments, then the server's processes.
measure() {
  local port=$1 path=$2 extra=$3
  shift 3
  local before after output
  before=$(cpu_ticks "$@")
  # shellcheck disable=SC2086
  output=$(wrk -t"$threads" -c"$connections" -d"${seconds}s" $extra "http://127.0.0.1:$port$path")
  after=$(cpu_ticks "$@")
  awk -v ticks=$((after - before)) -v hz="$ticks_per_second" '
    /requests in/ { requests = $1 }
    /^Requests\/sec:/ { rate = $2 }
    END { printf "%s %.1f\n", rate, ticks * 1e6 / hz / requests }' <<<"$output"
}

printf '%-22s %12s %12s %7s %14s %14s\n' case "grevik req/s" "nginx req/s" ratio \
  "grevik us/req" "nginx us/req"
for mode in keep-alive close; do
  if [[ $mode == keep-alive ]]; then
    start_grevik 1
    start_nginx 65
    header=""
  else
    start_grevik 0
    start_nginx 0
    header="-H Connection:close"
  fi
  # shellcheck disable=SC2207
  nginx_workers=($(ps -o pid= --ppid "$nginx_pid"))
  for path in /file.html /missing; do
    read -r grevik grevik_cpu < <(measure "$grevik_port" "$path" "$header" "$server_pid")
    read -r nginx nginx_cpu < <(measure "$nginx_port" "$path" "$header" "${nginx_workers[@]}")
    name="$([[ $path == /file.html ]] && echo "1 KiB file" || echo "404"), $mode"
    printf '%-22s %12.0f %12.0f %7.2f %14.1f %14.1f\n' "$name" "$grevik" "$nginx" \
      "$(awk -v a="$grevik" -v b="$nginx" 'BEGIN { print a / b }')" "$grevik_cpu" "$nginx_cpu"
  done
  stop_servers
done
