# Loopback port helpers shared by bench/run_bench.sh and tools/soak/run_soak.sh (bash, sourced).

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# A port nobody listens on now.
free_port() {
  local port
  while :; do
    port=$((20000 + RANDOM % 40000))
    port_in_use "$port" || { echo "$port"; return; }
  done
}

# Waits until the process pid listens on port; exits the script when it ends or 30 s pass.
wait_for_port() {  # port, pid, name
  for _ in $(seq 600); do
    port_in_use "$1" && return 0
    kill -0 "$2" 2>/dev/null || { echo "$3 ended during start-up" >&2; exit 1; }
    sleep 0.05
  done
  echo "$3 did not listen on port $1 within 30 s" >&2
  exit 1
}
