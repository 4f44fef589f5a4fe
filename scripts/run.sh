#!/usr/bin/env bash
# Installs what is missing, builds, and starts Varrowen with the checkout as its working
# directory: "CSDN" (the output folder) and "varrowen.ini" (the settings) live there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh" -DBUILD_TESTING=OFF
cd "$root"
exec "$root/${BUILD_DIR:-build}/bin/varrowen"
