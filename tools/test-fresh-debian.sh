#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs tools/test.sh on a fresh Debian of another release, as a new user's machine would be.
#   tools/test-fresh-debian.sh [RELEASE]   RELEASE: trixie (Debian 13, the default) or bookworm (12)
# As root: debootstrap makes a minimal Debian in build/debian-RELEASE/root, the committed tree
# (HEAD, as a fresh clone has it) is copied into it, and tools/test.sh runs there, installing
# what it needs. The screen shows tools/test.sh's stages, then ctest's summary and the time
# taken; the whole output goes to build/debian-RELEASE/test.log. The root stays for a look
# (chroot build/debian-RELEASE/root) until the next run or `rm -rf build`.
set -euo pipefail
cd "$(dirname "$0")/.."

release=${1:-trixie}
if [[ $(id -u) -ne 0 ]]; then
    echo "$0 runs as root: debootstrap and chroot need it" >&2
    exit 2
fi
command -v debootstrap >/dev/null || { echo "debootstrap is missing: apt-get install debootstrap" >&2; exit 2; }

folder=$PWD/build/debian-$release
root=$folder/root
log=$folder/test.log
# The root's file systems are mounted in a mount namespace of its own run, so none outlives it;
# one still mounted belongs to a run in progress.
if grep -q " $root/" /proc/mounts; then
    echo "$root is in use by another run" >&2
    exit 1
fi
rm -rf "$folder"
mkdir -p "$folder"
started=$SECONDS

echo "== making a Debian $release root in $root (log: $folder/debootstrap.log)"
if ! debootstrap --variant=minbase "$release" "$root" >"$folder/debootstrap.log" 2>&1; then
    tail -n 20 "$folder/debootstrap.log" >&2
    echo "FAILED: debootstrap could not make the root" >&2
    exit 1
fi
echo "   Debian $(cat "$root/etc/debian_version") made in $((SECONDS - started)) s"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mkdir "$root/root/quorvel"
git archive HEAD | tar -x -C "$root/root/quorvel"

# tools/test.sh as root in the new system, with its own clean environment; /dev (with
# /dev/fuse for the failing mounts), /proc and /sys as the tests need them.
status=0
: >"$log"
unshare --mount --propagation private bash -c '
    mount --rbind /dev "$1/dev" && mount -t proc proc "$1/proc" && mount -t sysfs sysfs "$1/sys" &&
    chroot "$1" /usr/bin/env -i HOME=/root LANG=C.UTF-8 PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        bash -c "cd /root/quorvel && tools/test.sh"' - "$root" >"$log" 2>&1 &
tail -n +1 -f --pid=$! "$log" | grep --line-buffered -E '^(==|   [^ ])' || true
wait $! || status=$?

if [[ $status -ne 0 ]]; then
    tail -n 40 "$log" >&2
    echo "FAILED on Debian $release after $((SECONDS - started)) s; the whole output is in $log" >&2
    exit 1
fi
sed -n '/tests passed, /,$p' "$log"
echo "Debian $release: made, built and tested in $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"
