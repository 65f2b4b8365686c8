#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit, browser and app tests (CTest,
# under a private Xvfb when there is no display), the sanitizer build's tests, and short fuzz runs.
# FUZZ_SECONDS (default 30) sets each fuzz run's length; SKIP_SANITIZERS=1 / SKIP_FUZZ=1 skip those.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

"$root/scripts/setup.sh" ci
scripts/with-display.sh ctest --preset ci -j"$jobs"

if [ "${SKIP_SANITIZERS:-0}" != 1 ]; then
    cmake --preset asan >/dev/null
    cmake --build --preset asan
    scripts/with-display.sh ctest --preset asan -j"$jobs"
fi

if [ "${SKIP_FUZZ:-0}" != 1 ]; then
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz
    scripts/fuzz.sh "${FUZZ_SECONDS:-30}"
fi
