#!/bin/sh
# Runs a Windows program that shows windows under Wine, on a virtual X display of its own
# (Xvfb): Debian's Wine 8 draws windows only on an X display, having no null display driver.
# Wine is told that no window manager is there (Managed=N), so that it does not wait for one
# each time a window hides, and draws the windows' title bars itself (Decorated=N). The Wine
# prefix is wine-run.sh's.
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "$GREVIK_ON_XVFB" ]; then
  GREVIK_ON_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24" sh "$0" "$@"
fi
for key in Managed Decorated; do
  sh "$here/wine-run.sh" reg add 'HKCU\Software\Wine\X11 Driver' /v "$key" /d N /f >/dev/null
done
exec sh "$here/wine-run.sh" "$@"
