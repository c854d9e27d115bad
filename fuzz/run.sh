#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang and libFuzzer, then fuzzes each in turn:
# fuzz_json_roundtrip (the reader and the writer) and fuzz_editor_roundtrip (a document
# view's open and save path).
# Usage: fuzz/run.sh [BUILD_DIR] [SECONDS] [TARGET...]
#        (defaults: build-fuzz, 60 seconds for each target, both targets)
# Seeds are $QN_CORPUS_DIR/real and $QN_CORPUS_DIR/JSONTestSuite/test_parsing (default
# tests/data of the repository), copied into a temporary folder per target so that the
# fuzzer never writes into the test data. Exits non-zero on the first finding (crash,
# sanitizer report, leak, timeout, memory limit, a property that does not hold); the input
# that caused it is kept in BUILD_DIR/fuzz-artifacts.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-build-fuzz}")
seconds=${2:-60}
targets=("${@:3}")
[[ ${#targets[@]} -gt 0 ]] || targets=(fuzz_json_roundtrip fuzz_editor_roundtrip)
corpus=${QN_CORPUS_DIR:-$repo/tests/data}

for dir in "$corpus/real" "$corpus/JSONTestSuite/test_parsing"; do
    [[ -d $dir ]] || { echo "fuzz/run.sh: no seed folder $dir" >&2; exit 2; }
done

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DQN_BUILD_FUZZ=ON -DQN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target "${targets[@]}" -j2

seeds=$(mktemp -d "${TMPDIR:-/tmp}/qn-fuzz-seeds.XXXXXX")
trap 'rm -rf "$seeds"' EXIT
artifacts=$build/fuzz-artifacts
mkdir -p "$artifacts"

for target in "${targets[@]}"; do
    mkdir "$seeds/$target"
    cp "$corpus"/real/*.json "$corpus"/JSONTestSuite/test_parsing/*.json "$seeds/$target"/
    chmod -R u+w "$seeds/$target"

    # Inputs longer than -max_len are cut to it, so the large real documents still seed the
    # start of their structure. New inputs the fuzzer keeps go to the temporary folder too.
    echo "== $target ($seconds s)"
    status=0
    "$build/fuzz/$target" \
        -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=4096 -timeout=30 \
        -dict="$repo/fuzz/json.dict" -artifact_prefix="$artifacts/$target-" \
        -print_final_stats=1 "$seeds/$target" || status=$?

    if [[ $status -ne 0 ]]; then
        echo "fuzz/run.sh: $target reported a finding (exit $status); inputs in $artifacts" >&2
        exit "$status"
    fi
    echo "fuzz/run.sh: $target, no finding in $seconds s"
done
