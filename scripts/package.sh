#!/usr/bin/env bash
# Builds the Debian package into build/ (or $BUILD_DIR): build/varrowen_<version>_<arch>.deb.
# Install it with: sudo apt-get install ./build/varrowen_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
cd "$build_dir"
cpack -G DEB
ls -1 "$PWD"/varrowen_*.deb
