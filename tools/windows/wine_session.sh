#!/bin/bash
# grevik.exe under Wine against build/grevik, end to end (`make test-windows`): each server in
# a folder of its own on the same free ports, one after the other, with the same workstation
# session through the Linux client (grevikctl: HELO, LOCK, LOCK_LIST, LOCK2, SUBSCRIBE,
# CHANGE/ISCHANGE, BYE; enciphered, then plain), a static file and /api/status over HTTP, and an
# orderly stop (SIGINT, which Wine hands to the program as Ctrl-C). grevik.exe also meets a
# second grevik.exe, which must end with exit code 999 (as a Windows parent sees it) and the
# mutex's log line. Then the log lines (stamps and folders taken out), the traffic files and
# ConnectList.txt must be the same bytes. Arguments: Linux build folder, Windows build folder.
set -euo pipefail
cd "$(dirname "$0")/../.."
linux=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/grevik-wine.XXXXXX")
export WINEPREFIX=${GREVIK_WINEPREFIX:-$work/wineprefix}
export WINEDEBUG=-all
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill -KILL "$server_pid" 2>/dev/null
  wineserver -k 2>/dev/null || true
  [ -n "${GREVIK_WINE_KEEP:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT
source tools/local-ports.sh
fail() { echo "FAIL: $*" >&2; exit 1; }

port=$(free_port)
http=$(free_port)
session() {  # extra grevikctl options...
  "$linux/grevikctl" --port "$port" "$@" session <<'LINES'
HELO COMPUTE=RECEPTION-2&USER=anna&PROJECT=3&MODULE=5&VERSION=2.3&RID=1&TIME=20261215100000
LOCK Schema=1&REF1=10&REF2=20&RID=2&TIME=20261215100001
LOCK_LIST SCHEMA=1&RID=3&TIME=20261215100002
LOCK2 Int1=5&Int2=6&Date1=20261215&Date2=20261220&Schema=1&RID=4&TIME=20261215100003
SUBSCRIBE ClientID=1&Kind=7&RID=5&TIME=20261215100004
CHANGE ClientID=1&Kind=7&ResID=11&ClaimID=12&RID=6&TIME=20261215100005
ISCHANGE SubscribeID=1&RID=7&TIME=20261215100006
BYE RID=8&TIME=20261215100007
LINES
}

run_server() {  # name, program file
  local folder=$work/$1
  mkdir -p "$folder"
  cp "$2" "$folder/"
  cp -r wwwroot "$folder/wwwroot"
  sed -e "s/^TCPHost=.*/TCPHost=127.0.0.1/" -e "s/^TCPPort=.*/TCPPort=$port/" \
      -e "s/^BindingIp=.*/BindingIp=127.0.0.1/" -e "s/^BindingPort=.*/BindingPort=$http/" \
      config/grevik.ini >"$folder/grevik.ini"
  local program
  program=$(basename "$2")
  if [ "$1" = windows ]; then
    (cd "$folder" && exec wine "$program" >stdout.txt 2>&1) &
  else
    (cd "$folder" && GREVIK_LOCK_DIR="$folder" exec "./$program" >stdout.txt 2>&1) &
  fi
  server_pid=$!
  wait_for_port "$port" "$server_pid" "$1 server"
  wait_for_port "$http" "$server_pid" "$1 server HTTP"
  # The port probes' connections are handled and logged before the session's lines.
  sleep 1
  session >"$folder/session.txt" || fail "$1: enciphered session"
  sleep 1  # the first workstation's disconnect is logged before the second connects
  session --plain >>"$folder/session.txt" || fail "$1: plain session"
  curl -sf "http://127.0.0.1:$http/index.html" | cmp -s - wwwroot/index.html ||
    fail "$1: static file"
  curl -sf "http://127.0.0.1:$http/api/status" | grep -q '"version":"2.3.20.3"' ||
    fail "$1: /api/status"
  if [ "$1" = windows ]; then
    (cd "$folder" && wine cmd /c "$program & echo exit code %ERRORLEVEL%" >second.txt 2>&1) || true
    grep -q "exit code 999" "$folder/second.txt" || fail "second grevik.exe: $(cat "$folder/second.txt")"
    grep -rqa "Can't capture Mutex: Name=Global\\\\PellaroTavrin -> Exit" "$folder/LOG" ||
      fail "second grevik.exe: no mutex log line"
  fi
  # Wine hands the signal on to the program as Ctrl-C; the last disconnect is logged first.
  sleep 1
  # One signal only: a second Ctrl-C before the first is handled would end it at once.
  kill -INT "$server_pid"
  # The orderly stop shows in the log: the mutex given back, the session ended. (Under Wine the
  # process's exit code after Ctrl-C is now and then 3 although the stop completed.)
  wait "$server_pid" || true
  server_pid=
  grep -qa "Release Mutex: Name=Global" "$(server_log "$folder")" &&
    grep -qa "LOGGING SESSION FINISHED" "$(server_log "$folder")" || fail "$1: no orderly stop"
}

# A log, traffic or list file without what belongs to the run rather than to the session:
# stamps (time of day, ticks, thread), session banners, the program's own file and folder,
# thread identifiers, date-times, high-resolution counter readings, the peers' ports (the
# system's choice) and the path delimiter of the language folder.
normalized() {  # file
  sed -E -e 's/^[0-9]+\.[0-9]+\.[0-9]+ [0-9:]+( [0-9]+ [0-9A-F]+)?> //' \
      -e 's#Z:\\.*\\(windows|linux)\\##g' -e "s#$work/(windows|linux)/##g" \
      -e 's/[0-9]+\.[0-9]+\.[0-9]{4} [0-9]+:[0-9]{2}:[0-9]{2}/<time>/g' -e 's/[0-9]{14}/<time>/g' -e 's/(UPDDATE64(\/\/E|[ =]+))[0-9]+/\1<counter>/g' \
      -e 's/(Port=|PEERPORT=)[0-9]+/\1<port>/g' -e 's#lng\\#lng/#g' "$1" |
    grep -av -e 'LOGGING SESSION' -e '^MODULE: ' -e '^MAIN THREAD ID: ' -e '^Ininame=' \
      -e '^IniFileName=' || true
}

# The server's log of the run, not the second grevik.exe's ("...'(1).log").
server_log() {  # folder
  find "$1/LOG" -type f ! -name "*'(*" | head -n 1
}

run_server linux "$linux/grevik"
run_server windows "$windows/grevik.exe"
same() {  # what, Linux file, Windows file
  diff <(normalized "$2") <(normalized "$3") || fail "$1 differ"
}
same "replies" "$work/linux/session.txt" "$work/windows/session.txt"
same "log lines" "$(server_log "$work/linux")" "$(server_log "$work/windows")"
same "ConnectList.txt" "$work/linux/ConnectList.txt" "$work/windows/ConnectList.txt"
for file in "$work"/linux/LOGS/*; do
  same "traffic files" "$file" "$work/windows/LOGS/$(basename "$file")"
done
echo "grevik.exe under Wine: the same replies, log lines, traffic files and ConnectList.txt"
