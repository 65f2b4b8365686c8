#!/usr/bin/env bash
# Runs every libFuzzer target of the fuzz build for the given number of seconds each (default 30).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
dir="$root/build/fuzz/fuzz"
for target in "$dir"/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus="$root/build/fuzz/corpus/$name"
    mkdir -p "$corpus"
    seeds=()
    [ -d "$root/fuzz/seeds/$name" ] && seeds+=("$root/fuzz/seeds/$name")
    echo "fuzzing $name for ${seconds}s"
    "$target" -max_total_time="$seconds" -print_final_stats=0 "$corpus" "${seeds[@]}" 2>"$corpus.log" \
        || { tail -n 60 "$corpus.log"; exit 1; }
    grep -E '^(#[0-9]+.*DONE|Done)' "$corpus.log" | tail -n 1 || true
done
