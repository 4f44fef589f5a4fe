#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Varrowen need, on Debian 12
# and 13, then the article extractor the program builds into its page scripts, as
# package-lock.json pins it. Unattended and idempotent: installs only what is missing.
set -euo pipefail

packages=(
  git g++ cmake make pkg-config clang-format
  qt6-base-dev
  libcurl4-openssl-dev libxml2-dev nlohmann-json3-dev libqpdf-dev qpdf libc-ares-dev
  libsqlite3-dev libpoppler-cpp-dev
  unicode-data chromium-headless-shell libnss3-tools poppler-utils dpkg-dev pandoc epubcheck
  libgtest-dev libgmock-dev libcpp-httplib-dev libssl-dev openssl zlib1g-dev
  fonts-wqy-microhei fonts-arphic-uming fonts-arphic-ukai fonts-noto-cjk fonts-liberation
  lintian desktop-file-utils ca-certificates
)
# Debian's npm installs the article extractor (below); a machine whose Node.js comes from
# elsewhere (NodeSource's nodejs ships its own npm, and conflicts with Debian's) keeps that one.
command -v npm >/dev/null || packages+=(npm)
# Installed where the release still ships them: wkhtmltopdf is gone from Debian 13, where the
# program renders with Chromium.
optional_packages=(wkhtmltopdf)

is_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}
has_candidate() {
  local candidate
  candidate=$(apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: *//p')
  [ -n "$candidate" ] && [ "$candidate" != "(none)" ]
}

missing=()
for p in "${packages[@]}"; do
  is_installed "$p" || missing+=("$p")
done
optional_missing=()
for p in "${optional_packages[@]}"; do
  is_installed "$p" || optional_missing+=("$p")
done

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive

updated=false
if [ ${#missing[@]} -gt 0 ]; then
  "${sudo[@]}" apt-get update -q </dev/null
  updated=true
fi
# An optional package is looked up in the package lists as they are, so that a release without
# it does not cost a list update at every run.
for p in "${optional_missing[@]}"; do
  if has_candidate "$p"; then
    missing+=("$p")
  else
    echo "Not available on this release, skipped: $p"
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if ! $updated; then
    "${sudo[@]}" apt-get update -q </dev/null
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "${missing[@]}" </dev/null
fi

# The extractor, exactly as the lock pins it (version and integrity). Already in place, as npm's
# own record of node_modules shows, it is left alone: a set-up without the network still builds.
root="$(cd "$(dirname "$0")/.." && pwd)"
installed_as_locked() {
  node -e '
    const fs = require("fs");
    const wanted = JSON.parse(fs.readFileSync(process.argv[1], "utf8")).packages;
    const have = JSON.parse(fs.readFileSync(process.argv[2], "utf8")).packages;
    for (const [path, entry] of Object.entries(wanted)) {
      if (path === "") continue;
      if (!have[path] || have[path].integrity !== entry.integrity) process.exit(1);
    }' "$root/package-lock.json" "$root/node_modules/.package-lock.json" 2>/dev/null
}
if ! installed_as_locked; then
  # Trusting the system's authorities (ca-certificates), as every other program here does:
  # node's own list lacks those a company's proxy adds with update-ca-certificates.
  cafile=()
  if [ -f /etc/ssl/certs/ca-certificates.crt ]; then
    cafile=(--cafile /etc/ssl/certs/ca-certificates.crt)
  fi
  (cd "$root" && npm ci --ignore-scripts --no-audit --no-fund "${cafile[@]}" </dev/null)
fi
