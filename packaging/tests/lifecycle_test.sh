#!/bin/bash
# The package's life in a throwaway root: install, a session against the server run as the
# unit runs it (its user, its umask, and under bwrap the root read-only with only the unit's
# ReadWritePaths writable), upgrade with an edited conffile, remove, purge.
#
# The throwaway root is this machine's /usr, /etc and /var seen through overlays on a tmpfs,
# with a fresh /run, a network and processes of its own, in namespaces that end with the test:
# nothing reaches the machine. /run holds no systemd, so the maintainer scripts leave the
# service manager alone, as they do in a container.
set -eu
deb=$(realpath "$1")
grevikctl=$(realpath "$2")

if [ "${GREVIK_THROWAWAY_ROOT:-}" != 1 ]; then
  # Processes of its own too: userdel looks for the user's processes in /proc.
  namespaces=(--mount --net --pid --fork --mount-proc --propagation private)
  if ! unshare "${namespaces[@]}" true 2>/dev/null; then
    echo "SKIP: no mount, network and process namespace here (needs root); nothing installed"
    exit 77
  fi
  exec unshare "${namespaces[@]}" env GREVIK_THROWAWAY_ROOT=1 bash "$0" "$deb" "$grevikctl"
fi

scratch=/mnt
mount -t tmpfs tmpfs "$scratch"
for folder in usr etc var; do
  mkdir -p "$scratch/$folder/upper" "$scratch/$folder/work"
  mount -t overlay overlay \
    -o "lowerdir=/$folder,upperdir=$scratch/$folder/upper,workdir=$scratch/$folder/work" "/$folder"
done
mount -t tmpfs tmpfs /run
mkdir -m 1777 /run/lock
ip link set lo up
# Nothing here needs to survive a crash, and man-db's index is not looked at.
echo 'man-db man-db/auto-update boolean false' | debconf-set-selections

fail() {
  echo "FAIL: $*"
  exit 1
}
step() {
  echo "== $* (at ${SECONDS} s)"
}
owner() {
  stat -c %U:%G:%a "$1"
}

step install
dpkg --force-unsafe-io -i "$deb" >/dev/null
getent passwd grevik >/dev/null || fail "no user grevik"
[ "$(owner /var/lib/grevik)" = grevik:grevik:750 ] || fail "/var/lib/grevik $(owner /var/lib/grevik)"
[ "$(owner /var/log/grevik)" = grevik:adm:2750 ] || fail "/var/log/grevik $(owner /var/log/grevik)"
[ "$(owner /etc/grevik/grevik.ini)" = root:grevik:640 ] || fail "settings $(owner /etc/grevik/grevik.ini)"
[ -L /etc/systemd/system/multi-user.target.wants/GrevikService.service ] || fail "service not enabled"
[ "$(owner /run/lock/Global_PellaroTavrin.lock)" = grevik:grevik:664 ] || fail "no lock file for grevik"

step "session in the unit's sandbox"
unit=/lib/systemd/system/GrevikService.service
writable=$(sed -n 's/^ReadWritePaths=//p' "$unit")
[ -n "$writable" ] || fail "the unit names no ReadWritePaths"
binds=()
for folder in $writable; do
  folder=${folder#-}
  [ -d "$folder" ] && binds+=(--bind "$folder" "$folder")
done
exec 5>"$scratch/bwrap.info"
bwrap --ro-bind / / --dev /dev --proc /proc --tmpfs /tmp "${binds[@]}" --chdir /var/lib/grevik \
  --info-fd 5 --setenv INVOCATION_ID grevik-test \
  sh -c 'umask 0027; exec setpriv --reuid=grevik --regid=grevik --init-groups --inh-caps=-all \
         --bounding-set=-all /usr/lib/grevik/grevik' >"$scratch/server.out" 2>&1 &
sandbox=$!
exec 5>&-
for _ in $(seq 100); do
  "$grevikctl" --timeout 200 ping >/dev/null 2>&1 && break
  sleep 0.1
done
server=$(grep -o '"child-pid": *[0-9]*' "$scratch/bwrap.info" | grep -o '[0-9]*$')
session=$(printf '%s\n' \
  'LOCK GroupScheduleID=77&RoomScheduleID=5' \
  'SUBSCRIBE Kind=3' \
  'CHANGE Kind=3&ClaimID=42' \
  'CONNECT_LIST' \
  'BYE' |
  "$grevikctl" --helo 'COMPUTE=DESK-1&USER=front&PROJECT=3&MODULE=5' session 2>&1) ||
  fail "session: $session"
grep -q DESK-1 <<<"$session" || fail "the session's workstation is not listed: $session"
# The access lists follow the settings file through its link while the server runs.
sed -i 's/^\[PellaroBlackList\]\r\?$/&\nDESK-9=1/' /etc/grevik/grevik.ini
refused=
for _ in $(seq 50); do
  if ! "$grevikctl" --timeout 300 --helo 'COMPUTE=DESK-9&USER=x&PROJECT=3&MODULE=5' ping \
    >/dev/null 2>&1; then
    refused=1
    break
  fi
  sleep 0.1
done
[ -n "$refused" ] || fail "a workstation black-listed while the server runs is still served"
exec 3<>/dev/tcp/127.0.0.1/7711
printf 'GET /index.html HTTP/1.0\r\n\r\n' >&3
page=$(cat <&3)
exec 3<&-
kill -TERM "$server"
wait "$sandbox" || fail "the server ended with $?: $(cat "$scratch/server.out")"
left=$(ps -o pid=,args= -u grevik) || true
[ -z "$left" ] || fail "processes of grevik outlived the server: $left"
grep -q '200 OK' <<<"$page" || fail "HTTP: ${page:0:200}"
[ -f /var/lib/grevik/ConnectList.txt ] || fail "no connection list"
log=$(find /var/log/grevik -name 'grevik*.log' -newer "$deb" | head -1)
[ -n "$log" ] || fail "no log in /var/log/grevik: $(ls -R /var/log/grevik)"
grep -q 'LOGGING SESSION FINISHED' "$log" || fail "the log has no session end"
grep -q 'Server starting OK' "$log" || fail "the server did not start: $(tail -5 "$log")"
grep -q 'IS NOT DESKTOP' "$log" || fail "the server did not find the package's unit"
ls /var/log/grevik/LOGS/DESK-1*.log >/dev/null 2>&1 || fail "no traffic log"
grep -q 'LOGGING SESSION STARTED' /var/log/grevik/boot.log || fail "no start-up log"
# The settings are root's: the language's write-back at start-up fails by design, and only it.
if grep -aiE 'read-only file system|permission denied|can.t open|unable to write' \
  "$log" /var/log/grevik/boot.log "$scratch/server.out" |
  grep -vF 'SetLanguage: Unable to write to /usr/lib/grevik/grevik.ini'; then
  fail "a write outside the unit's ReadWritePaths"
fi
[ "$(stat -c %U /var/lib/grevik/ConnectList.txt)" = grevik ] || fail "not written as grevik"
[ $(($(stat -c %#a /var/lib/grevik/ConnectList.txt) & 8#027)) = 0 ] || fail "UMask not applied"

step "upgrade keeps the edited settings"
echo '; kept across upgrades' >>/etc/grevik/grevik.ini
version=$(dpkg-deb --field "$deb" Version)
dpkg-deb --raw-extract "$deb" "$scratch/next"
sed -i "s/^Version: .*/Version: $version.1/" "$scratch/next/DEBIAN/control"
dpkg-deb --root-owner-group --build "$scratch/next" "$scratch/next.deb" >/dev/null
dpkg --force-unsafe-io --force-confold -i "$scratch/next.deb" >/dev/null
[ "$(dpkg-query -W -f '${Version}' grevik)" = "$version.1" ] || fail "not upgraded"
grep -q 'kept across upgrades' /etc/grevik/grevik.ini || fail "the edited settings were replaced"
[ -f /var/lib/grevik/ConnectList.txt ] || fail "the upgrade lost written files"

step remove
dpkg --force-unsafe-io -r grevik >/dev/null
[ ! -e /usr/lib/grevik/grevik ] || fail "the program stays"
[ -f /etc/grevik/grevik.ini ] || fail "remove took the settings"
[ "$(readlink /etc/systemd/system/GrevikService.service)" = /dev/null ] || fail "not masked"

step purge
dpkg --force-unsafe-io -P grevik >/dev/null
for gone in /etc/grevik /var/lib/grevik /var/log/grevik \
  /etc/systemd/system/multi-user.target.wants/GrevikService.service \
  /etc/systemd/system/GrevikService.service; do
  if [ -e "$gone" ] || [ -L "$gone" ]; then fail "purge left $gone"; fi
done
! getent passwd grevik >/dev/null || fail "purge left the user: $(ps -o pid,args -u grevik)"
echo "install, sandboxed session, upgrade, remove and purge passed"
