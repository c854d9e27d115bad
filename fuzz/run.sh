#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds fuzz_json_roundtrip with clang and libFuzzer, then fuzzes the reader and writer.
# Usage: fuzz/run.sh [BUILD_DIR] [SECONDS]        (defaults: build-fuzz, 60)
# Seeds are $QN_CORPUS_DIR/real and $QN_CORPUS_DIR/JSONTestSuite/test_parsing (default
# ../shared/corpus beside the repository), copied into a temporary folder: the corpus is
# read-only. Exits non-zero on any finding (crash, sanitizer report, leak, timeout, memory
# limit, round-trip mismatch); the input that caused it is kept in BUILD_DIR/fuzz-artifacts.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-build-fuzz}")
seconds=${2:-60}
corpus=${QN_CORPUS_DIR:-$repo/../shared/corpus}

for dir in "$corpus/real" "$corpus/JSONTestSuite/test_parsing"; do
    [[ -d $dir ]] || { echo "fuzz/run.sh: no seed folder $dir" >&2; exit 2; }
done

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DQN_BUILD_FUZZ=ON -DQN_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzz_json_roundtrip -j2

seeds=$(mktemp -d "${TMPDIR:-/tmp}/qn-fuzz-seeds.XXXXXX")
trap 'rm -rf "$seeds"' EXIT
cp "$corpus"/real/*.json "$corpus"/JSONTestSuite/test_parsing/*.json "$seeds"/
chmod -R u+w "$seeds"
artifacts=$build/fuzz-artifacts
mkdir -p "$artifacts"

# Inputs longer than -max_len are cut to it, so the large real documents still seed the
# start of their structure. New inputs the fuzzer keeps go to the temporary folder too.
status=0
"$build/fuzz/fuzz_json_roundtrip" \
    -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=4096 -timeout=30 \
    -dict="$repo/fuzz/json.dict" -artifact_prefix="$artifacts/" -print_final_stats=1 \
    "$seeds" || status=$?

if [[ $status -ne 0 ]]; then
    echo "fuzz/run.sh: the fuzzer reported a finding (exit $status); inputs in $artifacts" >&2
    exit "$status"
fi
echo "fuzz/run.sh: no finding in $seconds s"
