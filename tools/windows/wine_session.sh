#!/bin/bash
# grevik.exe under Wine against build/grevik, end to end (`make test-windows`): each server in
# a folder of its own on the same free ports, one after the other, with the same workstation
# session through the Linux client (grevikctl: HELO, LOCK, LOCK_LIST, LOCK2, SUBSCRIBE,
# CHANGE/ISCHANGE, BYE; enciphered, then plain; replies under the server's own names), a
# static file and /api/status over HTTP, and an orderly stop (SIGINT, which Wine hands to the
# program as Ctrl-C). Each server also meets a second one, which must end with exit code 999
# (as a Windows parent sees it) and the mutex's log line. Then the log lines (stamps and folders taken out), the traffic files and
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
raw HELO COMPUTE=RECEPTION-2&USER=anna&PROJECT=3&MODULE=5&VERSION=2.3&RID=1&TIME=20261215100000
raw LOCK Schema=1&REF1=10&REF2=20&RID=2&TIME=20261215100001
raw LOCK_LIST SCHEMA=1&RID=3&TIME=20261215100002
raw LOCK2 Int1=5&Int2=6&Date1=20261215&Date2=20261220&Schema=1&RID=4&TIME=20261215100003
raw SUBSCRIBE ClientID=1&Kind=7&RID=5&TIME=20261215100004
raw CHANGE ClientID=1&Kind=7&ResID=11&ClaimID=12&RID=6&TIME=20261215100005
raw ISCHANGE SubscribeID=1&RID=7&TIME=20261215100006
raw BYE RID=8&TIME=20261215100007
LINES
}

# The server's log of the run, not the second server's ("...'(1).log").
server_log() {  # folder
  find "$1/LOG" -type f ! -name "*'(*" 2>/dev/null | head -n 1
}

# Waits until a file holds text (30 s at most, and only while the server runs).
wait_for_text() {  # file, text, name
  for _ in $(seq 600); do
    grep -qaF "$2" "$1" 2>/dev/null && return 0
    kill -0 "$server_pid" 2>/dev/null || fail "$3 ended during start-up"
    sleep 0.05
  done
  fail "$3 did not start within 30 s"
}

# Waits until the server's log holds text at least count times (10 s at most).
wait_for_log() {  # folder, text, count
  local log
  for _ in $(seq 200); do
    log=$(server_log "$1")
    [ -n "$log" ] && [ "$(grep -caF "$2" "$log")" -ge "$3" ] && return 0
    sleep 0.05
  done
  fail "$(basename "$1"): the log never showed \"$2\" $3 times"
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
  # Each step waits for the last one to show, so that the lines of the start-up, of the
  # command thread and of the HTTP threads come in the same order on both servers.
  wait_for_text "$folder/stdout.txt" "Ready (" "$1 server"
  port_in_use "$http" || fail "$1: no HTTP listener"
  wait_for_log "$folder" "InputBuffer.Clear EXIT" 1
  port_in_use "$port" || fail "$1: no command listener"
  wait_for_log "$folder" "EXIT DISCONNECT" 2
  session >"$folder/session.txt" || fail "$1: enciphered session"
  wait_for_log "$folder" "EXIT DISCONNECT" 4
  session --plain >>"$folder/session.txt" || fail "$1: plain session"
  wait_for_log "$folder" "EXIT DISCONNECT" 6
  curl -sf "http://127.0.0.1:$http/index.html" | cmp -s - wwwroot/index.html ||
    fail "$1: static file"
  curl -sf "http://127.0.0.1:$http/api/status" | grep -q '"version":"2.3.20.3"' ||
    fail "$1: /api/status"
  # A second server is refused: exit code 999 (231 as Linux passes it on) and the mutex's
  # log line.
  if [ "$1" = windows ]; then
    (cd "$folder" && wine cmd /c "$program & echo exit code %ERRORLEVEL%" >second.txt 2>&1) || true
    grep -q "exit code 999" "$folder/second.txt" || fail "second grevik.exe: $(cat "$folder/second.txt")"
  else
    local code=0
    (cd "$folder" && GREVIK_LOCK_DIR="$folder" exec "./$program" >/dev/null 2>&1) || code=$?
    echo "exit code $code" >"$folder/second.txt"
    grep -q "exit code 231" "$folder/second.txt" || fail "second grevik: $(cat "$folder/second.txt")"
  fi
  grep -rqa "Can't capture Mutex: Name=Global\\\\PellaroTavrin -> Exit" "$folder/LOG" ||
    fail "$1: the second server left no mutex log line"
  # Wine hands the signal on to the program as Ctrl-C. One signal only: a second Ctrl-C
  # before the first is handled would end it at once.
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
# thread identifiers, date-times, high-resolution counter readings (a table's UPDDATE64 column
# among them), how long a reading took, the peers' ports (the
# system's choice), the path delimiter of the language folder, and why the window is left out
# (Linux has no display here; Wine has no X server to reach).
normalized() {  # file
  sed -E -e 's/^[0-9]+\.[0-9]+\.[0-9]+ [0-9:]+( [0-9]+ [0-9A-F]+)?> //' \
      -e 's#Z:\\.*\\(windows|linux)\\##g' -e "s#$work/(windows|linux)/##g" \
      -e 's/[0-9]+\.[0-9]+\.[0-9]{4} [0-9]+:[0-9]{2}:[0-9]{2}/<time>/g' -e 's/[0-9]{14}/<time>/g' -e 's/(UPDDATE64(\/\/E|[ =]+))[0-9]+/\1<counter>/g' \
      -e 's/\b[0-9]{10,}\b/<counter>/g' -e 's/ in [0-9]+ ms(\r?)$/ in <n> ms\1/' \
      -e 's/(Port=|PEERPORT=)[0-9]+/\1<port>/g' -e 's#lng\\#lng/#g' \
      -e 's/^(NO DISPLAY|DISPLAY NOT REACHABLE): RUNNING WITHOUT WINDOW/<no window>/' "$1" |
    grep -av -e 'LOGGING SESSION' -e '^MODULE: ' -e '^MAIN THREAD ID: ' -e '^Ininame=' \
      -e '^IniFileName=' || true
}


run_server linux "$linux/grevik"
run_server windows "$windows/grevik.exe"
same() {  # what, Linux file, Windows file
  diff <(normalized "$2") <(normalized "$3") || fail "$1 differ"
}
# grevikctl's tables are as wide as their widest value: a counter of another length widens one.
diff <(normalized "$work/linux/session.txt" | tr -s ' ') \
  <(normalized "$work/windows/session.txt" | tr -s ' ') || fail "replies differ"
same "log lines" "$(server_log "$work/linux")" "$(server_log "$work/windows")"
same "ConnectList.txt" "$work/linux/ConnectList.txt" "$work/windows/ConnectList.txt"
for file in "$work"/linux/LOGS/*; do
  same "traffic files" "$file" "$work/windows/LOGS/$(basename "$file")"
done
echo "grevik.exe under Wine: the same replies, log lines, traffic files and ConnectList.txt"
