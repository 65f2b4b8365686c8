#!/usr/bin/env bash
# Benchmarks: start-up, time to the school's page, memory, bridge round trip, certificate probe and
# executable size, each beside its baseline (the bare engine's demo browser, openssl s_client) in
# the same run.
# Prints a table of medians with their spread; the figures never make it fail.
#
# Usage: scripts/bench.sh [--quick] [more options of bench/run.py, e.g. --rounds 20]
#   --quick                   one short pass of each benchmark (what CI runs)
#   CORVENA_BENCH_BUILD=dir   the build to measure (default build/release, the release preset)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${CORVENA_BENCH_BUILD:-build/release}

if [ "$build" = build/release ]; then
    scripts/setup.sh test release >/dev/null
else
    [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" --target corvena command >/dev/null
fi
cmake -S bench -B "$build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/bench" >/dev/null

exec scripts/with-display.sh python3 bench/run.py \
    --app "$build/src/main/corvena" \
    --command-tool "$build/tools/command/command" \
    --probe-module "$build/bench/libcorvena-page-probe.so" \
    "$@"
