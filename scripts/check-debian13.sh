#!/usr/bin/env bash
# Runs the test command in a Debian 13 (trixie) system made with debootstrap, as a new user of
# that release would: a minimal base system, a clean clone of this checkout's HEAD, then
# `bash scripts/test.sh` inside it. Needs root (debootstrap, mounts and chroot).
#   bash scripts/check-debian13.sh [DIR]      (default DIR: /var/tmp/varrowen-trixie)
# A DIR that already holds the base system is reused; the clone inside it is made anew.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir=${1:-/var/tmp/varrowen-trixie}
mirror=http://deb.debian.org/debian

if [ "$(id -u)" -ne 0 ]; then
  echo "check-debian13.sh needs root (debootstrap, mount, chroot)" >&2
  exit 2
fi
command -v debootstrap >/dev/null || {
  DEBIAN_FRONTEND=noninteractive apt-get update -q </dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap </dev/null
}
if [ ! -x "$dir/usr/bin/apt-get" ]; then
  debootstrap --variant=minbase trixie "$dir" "$mirror"
  cat >"$dir/etc/apt/sources.list" <<SOURCES
deb $mirror trixie main
deb $mirror trixie-updates main
deb http://deb.debian.org/debian-security trixie-security main
SOURCES
fi

mounted=()
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" || true; done
}
trap unmount_all EXIT
mount_once() {  # TYPE-OR-bind SOURCE TARGET
  mountpoint -q "$3" && return 0
  if [ "$1" = bind ]; then mount --bind "$2" "$3"; else mount -t "$1" "$2" "$3"; fi
  mounted+=("$3")
}
mount_once proc proc "$dir/proc"
mount_once bind /dev "$dir/dev"
mount_once bind /dev/pts "$dir/dev/pts"
mount_once tmpfs tmpfs "$dir/dev/shm"
cp /etc/resolv.conf "$dir/etc/resolv.conf"
# The authorities this machine trusts beside Debian's (a company's or a sandbox's proxy): a
# user of that network has them too. ca-certificates adds them as the set-up installs it, or
# here, where a system made before has it already.
mkdir -p "$dir/usr/local/share/ca-certificates"
cp -f /usr/local/share/ca-certificates/*.crt "$dir/usr/local/share/ca-certificates/" 2>/dev/null || true
if [ -x "$dir/usr/sbin/update-ca-certificates" ]; then
  chroot "$dir" /usr/sbin/update-ca-certificates >/dev/null
fi

# A clean clone of what is committed here, as CI would have it.
rm -rf "$dir/root/varrowen"
git clone -q --no-hardlinks "$root" "$dir/root/varrowen"
# A minimal system has no git until the set-up installs it; the clone is made from outside.
chroot "$dir" env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
  bash -c 'cd /root/varrowen && bash scripts/test.sh'
