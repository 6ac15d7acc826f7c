#!/bin/bash
# The package holds the Debian layout: the program folder's links, the conffile, the unit,
# the man pages and completion; what the service writes is made by postinst, not shipped.
set -eu
deb=$1
contents=$(dpkg-deb --contents "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }')
fail=0
expect() {
  if ! grep -qxF -- "$1" <<<"$contents"; then
    echo "missing: $1"
    fail=1
  fi
}
expect './etc/grevik/grevik.ini'
expect './lib/systemd/system/GrevikService.service'
expect './usr/bin/grevikctl'
expect './usr/lib/grevik/grevik'
expect './usr/lib/grevik/grevik.ini -> /etc/grevik/grevik.ini'
expect './usr/lib/grevik/LOG -> /var/log/grevik'
expect './usr/lib/grevik/boot.log -> /var/log/grevik/boot.log'
expect './usr/lib/grevik/ConnectList.txt -> /var/lib/grevik/ConnectList.txt'
expect './usr/lib/grevik/wwwroot -> ../../share/grevik/wwwroot'
expect './usr/lib/grevik/lng -> ../../share/grevik/lng'
expect './usr/sbin/grevik -> ../lib/grevik/grevik'
expect './usr/share/grevik/wwwroot/index.html'
expect './usr/share/grevik/lng/'
expect './usr/share/man/man8/grevik.8.gz'
expect './usr/share/man/man1/grevikctl.1.gz'
expect './usr/share/bash-completion/completions/grevikctl'
expect './usr/share/bash-completion/completions/grevik -> grevikctl'
expect './usr/share/doc/grevik/copyright'
expect './usr/lib/tmpfiles.d/grevik.conf'
if grep -q '^\./var/' <<<"$contents"; then
  echo "ships files under /var"
  fail=1
fi
if [ "$(dpkg-deb --info "$deb" conffiles)" != /etc/grevik/grevik.ini ]; then
  echo "conffiles: $(dpkg-deb --info "$deb" conffiles)"
  fail=1
fi
# Depends comes from the libraries the programs link.
depends=$(dpkg-deb --field "$deb" Depends)
for library in libc6 libstdc++6 libsystemd0 libedit2; do
  if ! grep -q "$library" <<<"$depends"; then
    echo "Depends lacks $library: $depends"
    fail=1
  fi
done
exit $fail
