#!/bin/bash
# systemd-analyze rates the package's unit and the one INSTALL writes for a program in
# /opt/grevik at 1.1 or lower, below Debian's redis-server.service (the threshold counts
# tenths), and systemd reads the unit of a program in a folder with blanks, "%" and "$".
set -eu
deb=$1
unit_program=$2
ini=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$work" ./lib/systemd/system/GrevikService.service
cp "$work/lib/systemd/system/GrevikService.service" "$work/packaged.service"
"$unit_program" --ini "$ini" --in-place /opt/grevik/grevik >"$work/installed.service"
fail=0
for unit in packaged installed; do
  rating=$(systemd-analyze security --offline=yes "$work/$unit.service" 2>&1 | grep 'Overall exposure')
  echo "$unit: $rating"
  if ! systemd-analyze security --offline=yes --threshold=11 "$work/$unit.service" >/dev/null 2>&1; then
    fail=1
  fi
done
odd="$work/my grevik 50%\$HOME"
mkdir -p "$odd"
cp /bin/true "$odd/grevik"
"$unit_program" --ini "$ini" --in-place "$odd/grevik" >"$work/odd.service"
if ! systemd-analyze verify --man=no "$work/odd.service"; then
  echo "systemd does not read the unit for $odd:"
  cat "$work/odd.service"
  fail=1
fi
exit $fail
