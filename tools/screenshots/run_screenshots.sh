#!/usr/bin/env bash
# make screenshots: the operator window under Xvfb with three registered workstations and two
# record locks, saved as docs/screenshots/main-window.png and locks-window.png.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${BUILD:-build}
cmake --build "$build" -j "${JOBS:-2}" --target grevik-screenshots

work=$(mktemp -d "${TMPDIR:-/tmp}/grevik-screenshots.XXXXXX")
trap 'rm -rf "$work"' EXIT
source tools/local-ports.sh

# The sample settings on free loopback ports, beside a copy of the program.
port=$(free_port)
http_port=$(free_port)
cp "$build/grevik-screenshots" "$work/"
sed -e "s/^TCPHost=.*/TCPHost=127.0.0.1/" -e "s/^TCPPort=.*/TCPPort=$port/" \
    -e "s/^BindingIp=.*/BindingIp=127.0.0.1/" -e "s/^BindingPort=.*/BindingPort=$http_port/" \
    config/grevik.ini >"$work/grevik.ini"
cp "$work/grevik.ini" "$work/grevik-screenshots.ini"

mkdir -p docs/screenshots
out=$(pwd)/docs/screenshots
# The first maintenance cycle, 10 s after the start, lists the workstations.
(cd "$work" && GREVIK_LOCK_DIR="$work" xvfb-run -a -s "-screen 0 1280x800x24" \
    ./grevik-screenshots "$out")
