#!/bin/sh
# Runs a Windows program under Wine, quietly, in the prefix that GREVIK_WINEPREFIX names (a
# prefix of the run's own; Wine creates it at the first start), else in build-win/wineprefix.
here=$(cd "$(dirname "$0")/../.." && pwd)
export WINEPREFIX="${GREVIK_WINEPREFIX:-$here/build-win/wineprefix}"
export WINEDEBUG=-all
exec wine "$@"
