#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (loopback servers, the real
# converter, the window on Qt's offscreen platform).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh" -DBUILD_TESTING=ON
export QT_QPA_PLATFORM=offscreen
cd "$root/${BUILD_DIR:-build}"
ctest --output-on-failure -j"$(nproc)" --timeout 600
