#!/bin/sh
# Builds <out>/grevik_<version>_amd64.deb from a configured and built CMake folder:
# cmake --install into a staging root, the maintainer scripts of packaging/debian, and the
# dependencies that dpkg-shlibdeps reads from the shared libraries the programs use.
# Usage: build-deb.sh BUILD_DIR OUT_DIR [VERSION]
set -eu
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
version=${3:-$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")}
service=$(sed -n 's/^GREVIK_SERVICE_NAME:INTERNAL=//p' "$build/CMakeCache.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root

# The layout's absolute paths are fixed when CMake configures.
if [ "$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")" != /usr ]; then
  cmake -DCMAKE_INSTALL_PREFIX=/usr "$build" >/dev/null
fi
DESTDIR=$root cmake --install "$build" --strip >/dev/null
doc=$root/usr/share/doc/grevik
mkdir -p "$doc"
cp "$here/debian/copyright" "$doc/copyright"
sed "s/@VERSION@/$version/" "$here/debian/changelog" | gzip -9n >"$doc/changelog.gz"
find "$root/usr/share/man" -type f -exec gzip -9n {} +

mkdir -p "$root/DEBIAN" "$root/usr/lib/tmpfiles.d"
cp "$here/debian/tmpfiles.conf" "$root/usr/lib/tmpfiles.d/grevik.conf"
for script in postinst prerm postrm; do
  sed "s/@SERVICE@/$service/g" "$here/debian/$script" >"$root/DEBIAN/$script"
  chmod 0755 "$root/DEBIAN/$script"
done
echo /etc/grevik/grevik.ini >"$root/DEBIAN/conffiles"

# dpkg-shlibdeps reads the package's name from debian/control in its working folder.
mkdir -p "$work/debian"
printf 'Source: grevik\n\nPackage: grevik\nArchitecture: amd64\n' >"$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O -e root/usr/lib/grevik/grevik -e root/usr/bin/grevikctl \
  2>/dev/null | sed -n 's/^shlibs:Depends=//p')
size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@DEPENDS@/$depends/" -e "s/@SIZE@/$size/" \
  "$here/debian/control" >"$root/DEBIAN/control"

deb=$out/grevik_${version}_amd64.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
