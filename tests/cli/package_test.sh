#!/usr/bin/env bash
# Builds the Debian package from the build folder $1 into a folder of its own and checks what
# it declares and holds.
set -euo pipefail
build_dir=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build_dir" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/varrowen_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
status=0
for needed in libqt6widgets6 libcurl4 libxml2 wkhtmltopdf fonts-arphic-uming fonts-arphic-ukai \
              fonts-liberation ca-certificates; do
  grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || { echo "Depends lacks $needed: $depends"; status=1; }
done
files=$(dpkg-deb -c "$deb")
for path in ./usr/bin/varrowen ./usr/lib/varrowen/varrowen-window \
            ./usr/share/applications/varrowen.desktop \
            ./usr/share/icons/hicolor/scalable/apps/varrowen.svg ./usr/share/man/man1/varrowen.1; do
  grep -qF " $path" <<<"$files" || { echo "missing $path"; status=1; }
done
exit $status
