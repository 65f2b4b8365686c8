#!/usr/bin/env bash
# Installs what building and running need (nothing for the tests), builds, and starts the app.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" run release
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Corvena needs a graphical session: no display here (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
    exit 1
fi
exec "$root/build/release/src/main/corvena" "$@"
