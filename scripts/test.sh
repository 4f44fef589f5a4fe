#!/usr/bin/env bash
# Installs what is missing, checks the format and the layers' includes, builds with warnings
# as errors, and runs every test (loopback servers, the real converter, the window on Qt's
# offscreen platform).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# Once, before the format check, which needs clang-format.
bash "$root/scripts/setup.sh"
bash "$root/scripts/check-format.sh"
bash "$root/scripts/check-layers.sh"
SETUP_DONE=1 bash "$root/scripts/build.sh" -DBUILD_TESTING=ON -DVARROWEN_WERROR=ON
export QT_QPA_PLATFORM=offscreen
cd "$root/${BUILD_DIR:-build}"
ctest --output-on-failure -j"$(nproc)" --timeout 600
