#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit, browser and app tests (CTest,
# under a private Xvfb when there is no display), the sanitizer build's tests, short fuzz runs,
# the Windows build's tests under Wine, one quick benchmark pass and the Debian package smoke test.
# FUZZ_SECONDS (default 30) sets each fuzz run's length; SKIP_SANITIZERS=1, SKIP_FUZZ=1,
# SKIP_WINDOWS=1, SKIP_BENCH=1 and SKIP_PACKAGE=1 skip those parts.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
started=$SECONDS
step() { printf '\n== %s (%ds)\n' "$1" $((SECONDS - started)); }

step "build and test (ci preset)"
scripts/setup.sh test ci
scripts/with-display.sh ctest --preset ci -j"$jobs"

if [ "${SKIP_SANITIZERS:-0}" != 1 ]; then
    step "sanitizer build (ASan + UBSan)"
    cmake --preset asan >/dev/null
    cmake --build --preset asan
    ctest --preset asan -j"$jobs"
fi

if [ "${SKIP_FUZZ:-0}" != 1 ]; then
    step "fuzzing"
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz
    scripts/fuzz.sh "${FUZZ_SECONDS:-30}"
fi

if [ "${SKIP_WINDOWS:-0}" != 1 ]; then
    step "Windows build under Wine"
    scripts/windows-test.sh
fi

if [ "${SKIP_BENCH:-0}" != 1 ]; then
    step "benchmarks, one quick pass"
    CORVENA_BENCH_BUILD=build/ci scripts/bench.sh --quick
fi

if [ "${SKIP_PACKAGE:-0}" != 1 ]; then
    step "Debian package smoke test"
    CORVENA_PACKAGE_BUILD=build/ci scripts/package-smoke.sh
fi
step "all tests passed"
