#!/usr/bin/env bash
# Builds the Debian package, with Debian's hardening build flags, into build-package/ (or
# $BUILD_DIR): build-package/varrowen_<version>-<revision>_<arch>.deb.
# Install it with: sudo apt-get install ./build-package/varrowen_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build_dir=${BUILD_DIR:-build-package}
# The flags Debian builds its own packages with (stack protector, _FORTIFY_SOURCE, format
# checks, full RELRO with immediate binding). CMake takes CXXFLAGS and LDFLAGS from the
# environment only when its cache is first made, so the cache is made afresh; it has no
# CPPFLAGS of its own, so those go with CXXFLAGS.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CXXFLAGS="$CPPFLAGS $CXXFLAGS" LDFLAGS
rm -f "$build_dir/CMakeCache.txt"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
cd "$build_dir"
cpack -G DEB
ls -1 "$PWD"/varrowen_*.deb
