#!/usr/bin/env bash
# Measures what the README's two quick-start commands install on a fresh Debian 12: bootstraps a
# minimal system into a folder (debootstrap, Debian's default mirror), copies this checkout into it
# and runs, inside it, the set-up of scripts/start.sh (`scripts/setup.sh run release`: packages,
# build) and then that of scripts/test.sh (`scripts/setup.sh test ci`: the rest of the packages,
# npm, the ci build). Prints each step's download size (the packages that apt fetched, and npm's
# folder) and its time. Needs root and debootstrap; takes 15-30 minutes.
# Usage: tools/setup-measure/measure.sh [folder]   (default: /tmp/corvena-setup-measure)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
target=${1:-/tmp/corvena-setup-measure}

cleanup() {
    umount "$target/proc" 2>/dev/null || true
    umount "$target/dev" 2>/dev/null || true
}
trap cleanup EXIT

if [ ! -x "$target/usr/bin/apt-get" ]; then
    rm -rf "$target"
    debootstrap --variant=minbase bookworm "$target" >/dev/null
fi
mount -t proc proc "$target/proc"
mount --bind /dev "$target/dev"
cp /etc/resolv.conf "$target/etc/resolv.conf"
# A network that inspects TLS with its own authority: npm inside needs the host's bundle too.
extra_ca=""
if [ -n "${NODE_EXTRA_CA_CERTS:-}" ] && [ -f "$NODE_EXTRA_CA_CERTS" ]; then
    cp "$NODE_EXTRA_CA_CERTS" "$target/root/host-ca.crt"
    extra_ca="NODE_EXTRA_CA_CERTS=/root/host-ca.crt"
fi
rm -rf "$target/src"
git -C "$root" archive --format=tar --prefix=src/ HEAD | tar -x -C "$target"
# Keep what apt fetches, so that its size can be read afterwards.
rm -f "$target/etc/apt/apt.conf.d/docker-clean"

archives() { du -sm "$target/var/cache/apt/archives" | cut -f1; }
step() {
    local name=$1
    shift
    local before
    before=$(archives)
    local started=$SECONDS
    chroot "$target" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        LANG=C.UTF-8 $extra_ca bash -c "cd /src && $*" >"$target/$name.log" 2>&1
    printf '%s: %d MB of Debian packages fetched, %d s (log: %s)\n' "$name" \
        $(($(archives) - before)) $((SECONDS - started)) "$target/$name.log"
}

# A fresh machine has apt's lists; the base system's own update is not counted.
chroot "$target" apt-get update -qq
step start-setup "scripts/setup.sh run release"
step test-setup "scripts/setup.sh test ci"
if [ -d "$target/src/node_modules" ]; then
    printf 'npm packages: %d MB\n' "$(du -sm "$target/src/node_modules" | cut -f1)"
fi
