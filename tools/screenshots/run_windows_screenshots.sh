#!/usr/bin/env bash
# make screenshots, Windows part: grevik-screenshots.exe under Wine on Xvfb with three
# registered workstations and two record locks, in English and with a Russian language file:
# docs/screenshots/windows-main-window.png, windows-locks-window.png,
# windows-main-window-russian.png and windows-locks-window-russian.png.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)

build=${BUILD_WIN:-build-win}
cmake --build "$build" -j "${JOBS:-2}" --target grevik-screenshots

work=$(mktemp -d "${TMPDIR:-/tmp}/grevik-win-screenshots.XXXXXX")
trap 'rm -rf "$work"' EXIT
source tools/local-ports.sh
# A Wine prefix of these pictures' own.
export GREVIK_WINEPREFIX="$root/$build/wineprefix-screenshots"

cp "$build/grevik-screenshots.exe" "$work/"
mkdir -p "$work/lng" docs/screenshots
iconv -f UTF-8 -t CP1251 tools/screenshots/russian.lng.xml >"$work/lng/russian.lng"

# One run in the language given: the sample settings on free loopback ports.
shoot() {  # language, suffix of the pictures
  local port http_port
  port=$(free_port)
  http_port=$(free_port)
  sed -e "s/^TCPHost=.*/TCPHost=127.0.0.1/" -e "s/^TCPPort=.*/TCPPort=$port/" \
      -e "s/^BindingIp=.*/BindingIp=127.0.0.1/" -e "s/^BindingPort=.*/BindingPort=$http_port/" \
      -e "s/^CurrentLanguage=.*/CurrentLanguage=$1/" config/grevik.ini >"$work/grevik.ini"
  cp "$work/grevik.ini" "$work/grevik-screenshots.ini"
  rm -f "$work"/*.png
  # The first maintenance cycle, 10 s after the start, lists the workstations.
  (cd "$work" && sh "$root/tools/windows/wine-display-run.sh" ./grevik-screenshots.exe)
  for picture in main-window locks-window; do
    mv "$work/$picture.png" "docs/screenshots/windows-$picture$2.png"
    echo "docs/screenshots/windows-$picture$2.png"
  done
}

shoot default ""
shoot russian -russian
