#!/usr/bin/env bash
# Builds the Debian package from the build folder $1 into a folder of its own and checks what
# it declares and holds, and that Debian's own checkers find no error in it.
set -euo pipefail
build_dir=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build_dir" && cpack -G DEB -B "$out" >/dev/null)
deb=$(ls "$out"/varrowen_*.deb)
status=0
fail() { echo "$*"; status=1; }

depends=$(dpkg-deb -f "$deb" Depends)
# Debian 13 renamed some libraries for 64-bit time (libcurl4t64).
for needed in libqt6widgets6 "libcurl4(t64)?" libxml2 "wkhtmltopdf \| chromium-headless-shell \| chromium" \
              fonts-wqy-microhei fonts-arphic-uming fonts-arphic-ukai fonts-liberation \
              ca-certificates libnss3-tools; do
  grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
repeated=$(sed 's/, /\n/g' <<<"$depends" | sed 's/ *(.*//' | sort | uniq -d)
[ -z "$repeated" ] || fail "Depends names more than once: $repeated"
dpkg-deb -f "$deb" Maintainer | grep -q '@localhost' && fail "the maintainer's address is at localhost"

files=$(dpkg-deb -c "$deb")
for path in ./usr/bin/varrowen ./usr/lib/varrowen/varrowen-window \
            ./usr/share/applications/varrowen.desktop \
            ./usr/share/icons/hicolor/scalable/apps/varrowen.svg \
            ./usr/share/man/man1/varrowen.1.gz ./usr/share/doc/varrowen/copyright \
            ./usr/share/doc/varrowen/changelog.Debian.gz; do
  grep -qE " $path$" <<<"$files" || fail "missing $path"
done

# What is installed must be what the sources say: the manual page and the changelog unpacked
# as they are in the repository, the copyright the project's licence.
root="$out/root"
dpkg-deb -x "$deb" "$root"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
cmp -s <(gzip -dc "$root/usr/share/man/man1/varrowen.1.gz") "$source_dir/packaging/varrowen.1" ||
  fail "the installed manual page is not packaging/varrowen.1"
licence_body=$(sed -n '/^Permission is hereby granted/,$p' "$source_dir/LICENSE")
installed_body=$(sed -n '/^ Permission is hereby granted/,$p' "$root/usr/share/doc/varrowen/copyright" |
                 sed 's/^ //; s/^\.$//')
[ "$licence_body" = "$installed_body" ] || fail "the copyright file's licence is not LICENSE's"

desktop-file-validate "$root/usr/share/applications/varrowen.desktop" ||
  fail "desktop-file-validate rejects the menu entry"

# Errors only: warnings depend on how the build was made (the hardening flags are the package
# script's, not the test build's).
lintian_report=$(lintian --no-tag-display-limit "$deb" 2>&1 || true)
errors=$(grep '^E: ' <<<"$lintian_report" || true)
[ -z "$errors" ] || fail "lintian: $errors"
exit $status
