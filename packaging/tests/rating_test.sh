#!/bin/bash
# systemd-analyze rates the package's unit and the one INSTALL writes for a program in
# /opt/grevik at 1.2 or lower (its threshold counts tenths).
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
  if ! systemd-analyze security --offline=yes --threshold=12 "$work/$unit.service" >/dev/null 2>&1; then
    fail=1
  fi
done
exit $fail
