#!/bin/bash
# grevik.exe as a Windows service under Wine, in a Wine prefix of its own (`make test-windows`),
# from a folder with a blank in its path: -INSTALL -SILENT registers it (quoted program path,
# own process and interactive, automatic start, normal error control, the dependency of
# [appservice.Dependencies], the description in its registry key) and, with StartAfterInstall=1,
# starts it; the running service serves a workstation session (build/grevikctl, enciphered) with
# its traffic log beside the program; a second grevik.exe ends with exit code 999 and the mutex's
# log line; -STOP stops it in order (mutex given back, log session ended); a plain start outside
# the service manager fails at the dispatcher and ends with exit code 1, its session ended, no
# listener opened; -START of a service that cannot bind reports the failure; -UNINSTALL removes
# it. Arguments: Linux build folder, Windows build folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
linux=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/grevik-winsvc.XXXXXX")
export WINEPREFIX=$work/wineprefix
export WINEDEBUG=-all
occupant=
cleanup() {
  [ -n "$occupant" ] && kill "$occupant" 2>/dev/null
  wineserver -k 2>/dev/null || true
  [ -n "${GREVIK_WINE_KEEP:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT
source tools/local-ports.sh
fail() { echo "FAIL: $*" >&2; exit 1; }

name=GrevikWineTest
port=$(free_port)
http=$(free_port)
app="$work/grevik app"
mkdir -p "$app"
cp "$windows/grevik.exe" "$app/"
cp -r wwwroot "$app/wwwroot"
sed -e "s/^TCPHost=.*/TCPHost=127.0.0.1/" -e "s/^TCPPort=.*/TCPPort=$port/" \
    -e "s/^BindingIp=.*/BindingIp=127.0.0.1/" -e "s/^BindingPort=.*/BindingPort=$http/" \
    -e "s/^ServiceName=.*/ServiceName=$name/" -e "s/^DisplayName=.*/DisplayName=Grevik under Wine/" \
    -e "s/^Description=.*/Description=Grevik test service/" \
    -e "s/^StartAfterInstall=.*/StartAfterInstall=1/" \
    -e "/^\[appservice.Dependencies\]/a 1= RpcSs " config/grevik.ini >"$app/grevik.ini"

# A wineserver that stays, so that the service outlives each command; then the prefix's first
# start. (After "wineboot --init" Wine's service manager loses track of a service it starts.)
mkdir -p "$WINEPREFIX"
wineserver -p
wine cmd /c exit >/dev/null 2>&1
grevik() {  # output file, arguments...: runs grevik.exe in its folder, returns its exit code
  local out=$1
  shift
  (cd "$app" && wine grevik.exe "$@" >"$work/$out" 2>&1)
}
state() { wine sc query "$name" 2>/dev/null | tr -d '\r' | sed -n 's/^ *STATE *: [0-9]*  *//p'; }
await_state() {  # state: polls for at most 10 s
  for _ in $(seq 200); do
    [ "$(state)" = "$1" ] && return 0
    sleep 0.05
  done
  fail "service is $(state), not $1"
}
# Every log file's lines.
logs() { find "$app/LOG" -type f -print0 | sort -z | xargs -0 cat | tr -d '\r'; }
# The one log session that contains text, from its start to its end; empty when it has no end.
session_with() {  # text
  logs | awk -v mark="$1" '/LOGGING SESSION STARTED/ {block = ""; found = 0}
    {block = block $0 "\n"} index($0, mark) {found = 1}
    /LOGGING SESSION FINISHED/ && found {printf "%s", block; exit}'
}
in_order() {  # text, lines that must come in this order
  local rest=$1
  shift
  for line; do
    [[ $rest == *"$line"* ]] || { echo "missing or out of order: $line" >&2; return 1; }
    rest=${rest#*"$line"}
  done
}

grevik install.txt -INSTALL -SILENT || fail "-INSTALL: $(cat "$work/install.txt")"
[ ! -s "$work/install.txt" ] || fail "-INSTALL -SILENT printed: $(cat "$work/install.txt")"
await_state RUNNING
key=$(wine reg query "HKLM\\System\\CurrentControlSet\\Services\\$name" | tr -d '\r')
value() { echo "$key" | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"; }
[ "$(value ImagePath)" = "\"$(winepath -w "$app/grevik.exe")\"" ] || fail "ImagePath $(value ImagePath)"
[ "$(value DependOnService)" = RpcSs ] || fail "DependOnService $(value DependOnService)"
[ "$(value Type)" = 0x110 ] && [ "$(value Start)" = 0x2 ] && [ "$(value ErrorControl)" = 0x1 ] ||
  fail "registration: $key"
[ "$(value DisplayName)" = "Grevik under Wine" ] || fail "DisplayName $(value DisplayName)"
[ "$(value description)" = "Grevik test service" ] || fail "description $(value description)"
in_order "$(session_with "Service installed successfully")" "$name add Dependency RpcSs" \
  "$name is running" "Service installed successfully" || fail "-INSTALL's log"

"$linux/grevikctl" --port "$port" session >"$work/session.txt" <<'LINES' || fail "session"
HELO COMPUTE=RECEPTION-2&USER=anna&PROJECT=3&MODULE=5&VERSION=2.3&RID=1&TIME=20261215100000
LOCK Schema=1&REF1=10&REF2=20&RID=2&TIME=20261215100001
BYE RID=3&TIME=20261215100002
LINES
in_order "$(cat "$work/session.txt")" "> HELO" "INT   1" "> LOCK" "INT   1" || fail "replies"
[ -f "$app/LOGS/RECEPTION-20001.log" ] || fail "no traffic log beside the program"

(cd "$app" && wine cmd /c "grevik.exe & echo exit code %ERRORLEVEL%" >"$work/second.txt" 2>&1) || true
grep -q "exit code 999" "$work/second.txt" || fail "second grevik.exe: $(cat "$work/second.txt")"
[ -n "$(session_with "Can't capture Mutex: Name=Global\\PellaroTavrin -> Exit")" ] ||
  fail "second grevik.exe: no mutex log line"

grevik stop.txt -STOP || fail "-STOP: $(cat "$work/stop.txt")"
grep -q "Service \"$name\" stopped" "$work/stop.txt" || fail "-STOP: $(cat "$work/stop.txt")"
[ "$(state)" = STOPPED ] || fail "after -STOP the service is $(state)"
in_order "$(session_with "Service \"$name\" STOP ")" "Service \"$name\" STOP " \
  "Service \"$name\" STOP=True " "LOGGING SESSION FINISHED" || fail "-STOP's log"
in_order "$(session_with "$name is started")" "Create Mutex: Name=Global\\PellaroTavrin" \
  "IS NOT DESKTOP " "Server starting OK ..." "After SvcMgr.Application.CreateForm " \
  "$name is started" "command HELO" "Release Mutex: Name=Global\\PellaroTavrin " \
  "LOGGING SESSION FINISHED" || fail "the service's log: no orderly stop"

# Outside the service manager the dispatcher fails (Wine takes some 10 s to say so).
grevik plain.txt && fail "a plain start outside the service manager succeeded"
grep -q "dispatcher (error 1063)" "$work/plain.txt" &&
  grep -q "runs under the service control manager (net start $name); -DESKTOP" "$work/plain.txt" ||
  fail "plain start: $(cat "$work/plain.txt")"
plain=$(session_with "dispatcher (error 1063)")
in_order "$plain" "IS NOT DESKTOP " "dispatcher (error 1063)" "Release Mutex" \
  "LOGGING SESSION FINISHED" || fail "plain start's log"
[[ $plain != *"TCPPort="* ]] || fail "plain start opened the listeners"

# A start that fails is told as failed: the port is taken.
python3 -c 'import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(); time.sleep(60)' "$port" &
occupant=$!
for _ in $(seq 100); do port_in_use "$port" && break; sleep 0.05; done
grevik start.txt -START && fail "-START of a service that cannot bind succeeded"
grep -q "Service \"$name\" not started: net start $name: the service is stopped (exit code 1)" \
  "$work/start.txt" || fail "-START: $(cat "$work/start.txt")"
[ -n "$(session_with "Service \"$name\" START=False ")" ] || fail "-START's log"
kill "$occupant"
occupant=

grevik uninstall.txt -UNINSTALL -SILENT || fail "-UNINSTALL: $(cat "$work/uninstall.txt")"
wine sc query "$name" >/dev/null 2>&1 && fail "the service is still registered"
echo "grevik.exe as a service under Wine: installed, served, refused a second server, stopped in order, removed"
