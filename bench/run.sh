#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and runs json_bench: qn_json beside RapidJSON and nlohmann/json on every document
# of $QN_CORPUS_DIR/real (tests/data/real unless set) and on the ~100 MB documents of
# gen/make_large.py, then the two 100,000-level documents with our code only; then
# document_bench: opening and closing the two ~100 MB documents in the document view; then
# commands_bench: node commands (filter, statistics) on the same two documents; then
# view_bench: the document view in Qt (offscreen) on the same two documents; then
# app_bench: the program in fresh processes (start, the examples, the two documents from
# the command line). The tables go to stdout and to BUILD_DIR/bench-results.md.
# Usage: bench/run.sh [BUILD_DIR] [SAMPLES]          (defaults: build-bench, 5)
# The generated documents go to BUILD_DIR/large (or are taken from $QN_LARGE_DIR when it
# holds them); they never enter the repository.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-build-bench}")
samples=${2:-5}
corpus=${QN_CORPUS_DIR:-$repo/tests/data}

"$repo/scripts/install-deps.sh" bench
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQN_BUILD_BENCH=ON \
    -DQN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target json_bench document_bench commands_bench view_bench app_bench \
    -j2

large=${QN_LARGE_DIR:-$build/large}
names=(big_twitter_pretty.json big_twitter_compact.json deep_array_100k.json
    deep_object_100k.json)
for name in "${names[@]}"; do
    if [[ ! -f $large/$name ]]; then
        large=$build/large
        python3 "$corpus/gen/make_large.py" "$large" 100
        break
    fi
done

"$build/bench/json_bench" --samples "$samples" "$corpus"/real/*.json \
    "$large/big_twitter_pretty.json" "$large/big_twitter_compact.json" \
    --ours-only "$large/deep_array_100k.json" "$large/deep_object_100k.json" \
    | tee "$build/bench-results.md"

"$build/bench/document_bench" --samples "$samples" \
    "$large/big_twitter_pretty.json" "$large/big_twitter_compact.json" \
    | tee -a "$build/bench-results.md"

"$build/bench/commands_bench" --samples "$samples" \
    "$large/big_twitter_pretty.json" "$large/big_twitter_compact.json" \
    | tee -a "$build/bench-results.md"

"$build/bench/view_bench" --samples "$samples" \
    "$large/big_twitter_pretty.json" "$large/big_twitter_compact.json" \
    | tee -a "$build/bench-results.md"

"$build/bench/app_bench" --samples "$samples" \
    "$large/big_twitter_pretty.json" "$large/big_twitter_compact.json" \
    | tee -a "$build/bench-results.md"
