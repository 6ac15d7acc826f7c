#!/bin/bash
# `make windows`: the zip of the Windows build (build folder, zip file): grevik.exe and
# grevikctl.exe, the sample settings as grevik.ini, wwwroot and an lng folder for language
# files, all in one folder "grevik".
set -euo pipefail
build=$1
zip_file=$2
stage=$(mktemp -d "${TMPDIR:-/tmp}/grevik-win.XXXXXX")
trap 'rm -rf "$stage"' EXIT
root=$stage/grevik
mkdir -p "$root/lng"
cp "$build/grevik.exe" "$build/grevikctl.exe" "$root/"
cp config/grevik.ini "$root/grevik.ini"
cp -r wwwroot "$root/wwwroot"
mkdir -p "$(dirname "$zip_file")"
rm -f "$zip_file"
zip_path=$(cd "$(dirname "$zip_file")" && pwd)/$(basename "$zip_file")
(cd "$stage" && zip -qr -X "$zip_path" grevik)
echo "$zip_file"
