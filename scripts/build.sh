#!/usr/bin/env bash
# Installs what is missing, then configures and builds into build/ (or $BUILD_DIR).
# SETUP_DONE=1 leaves the installing out: a caller that ran scripts/setup.sh already says so.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "${SETUP_DONE:-0}" = 1 ] || bash scripts/setup.sh
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "$@" >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
