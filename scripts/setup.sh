#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Varrowen need.
# Unattended and idempotent: installs only what is missing.
set -euo pipefail

packages=(
  g++ cmake make pkg-config clang-format
  qt6-base-dev
  libcurl4-openssl-dev libxml2-dev nlohmann-json3-dev
  unicode-data wkhtmltopdf poppler-utils dpkg-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev libssl-dev openssl zlib1g-dev
  fonts-arphic-uming fonts-arphic-ukai fonts-noto-cjk fonts-liberation
  lintian desktop-file-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q </dev/null
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
