#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds and runs gigabyte_bench on the two ~1 GB documents of gen/make_large.py: opening
# in fresh processes beside simdjson's and RapidJSON's DOM parse, then saving after an
# edit, expand all, a filter pass, the statistics and closing. The tables go to stdout and
# to BUILD_DIR/gigabyte-results.md. Long: 4 to 8 minutes for both documents with 3 samples,
# plus the generation of the documents the first time (4 minutes, several GB of memory).
# Usage: bench/gigabyte.sh [BUILD_DIR] [SAMPLES] [DOC_DIR]     (defaults: build-giga, 3)
# With QN_REFERENCE_HUGE_PAGES=1 simdjson and RapidJSON get their heap on huge pages too.
# DOC_DIR (or $QN_LARGE_DIR) must hold big_twitter_pretty.json and
# big_twitter_compact.json, e.g. the ~100 MB ones of bench/run.sh; without either, the
# ~1 GB documents are generated into BUILD_DIR/large-1g when missing. They never enter the
# repository.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-build-giga}")
samples=${2:-3}
corpus=${QN_CORPUS_DIR:-$repo/tests/data}
names=(big_twitter_pretty.json big_twitter_compact.json)

"$repo/scripts/install-deps.sh" bench
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQN_BUILD_BENCH=ON \
    -DQN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target gigabyte_bench -j2

docs=${3:-${QN_LARGE_DIR:-}}
if [[ -z $docs ]]; then
    docs=$build/large-1g
    for name in "${names[@]}"; do
        if [[ ! -f $docs/$name ]]; then
            python3 "$corpus/gen/make_large.py" "$docs" 1000
            break
        fi
    done
fi
files=()
for name in "${names[@]}"; do
    [[ -f $docs/$name ]] || { echo "missing $docs/$name" >&2; exit 1; }
    files+=("$docs/$name")
done

{
    # What was measured: other work in the same checkout may not be committed yet.
    echo "<!-- commit $(git -C "$repo" rev-parse --short HEAD)," \
        "uncommitted changes: $(git -C "$repo" status --porcelain -- src | wc -l) file(s) in src/ -->"
    "$build/bench/gigabyte_bench" --samples "$samples" ${QN_REFERENCE_HUGE_PAGES:+--reference-huge-pages} \
        "${files[@]}"
} | tee "$build/gigabyte-results.md"
