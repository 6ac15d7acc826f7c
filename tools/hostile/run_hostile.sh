#!/bin/bash
# `make hostile`: builds grevik and grevik-hostile, then runs every attack and check, each against
# a server of its own (a copy of build/grevik in a temporary folder, free loopback ports), and
# prints the table. Arguments go to grevik-hostile; BUILD_DIR (build) picks the build.
set -euo pipefail

cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
jobs=${JOBS:-$(nproc)}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$jobs" --target grevik grevik-hostile

# The attacks hold a few hundred connections at both ends.
ulimit -n "$(ulimit -Hn)" 2>/dev/null || true
exec "$build/grevik-hostile" --grevik "$build/grevik" --settings config/grevik.ini "$@"
