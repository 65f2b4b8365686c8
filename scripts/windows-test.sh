#!/usr/bin/env bash
# Cross-builds the Windows version with mingw-w64 (preset "windows", in build/windows) and runs its
# tests under Wine, in a Wine prefix of that build folder. Installs nothing: the packages come from
# scripts/debian-packages.d/windows.txt, which scripts/setup.sh installs.
# JOBS (default: the number of processors) sets the parallel build and test jobs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=${JOBS:-$(nproc)}

for program in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres wine wineserver wrestool \
    icotool convert openssl; do
    command -v "$program" >/dev/null || {
        echo "$program is missing: run scripts/setup.sh first" >&2
        exit 1
    }
done

cmake --preset windows >/dev/null
cmake --build --preset windows --parallel "$jobs"

# The tests keep the prefix's Wine server up between them; it goes when they are done.
export WINEPREFIX="$root/build/windows/wine-prefix"
trap 'wineserver --kill 2>/dev/null || true' EXIT
ctest --preset windows -j"$jobs"
