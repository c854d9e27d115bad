#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the code without changing it:
#   1. clang-format: every tracked .h and .cpp file against .clang-format,
#   2. clang-tidy: every .cpp file of src/ and the headers of src/ they include, against
#      .clang-tidy. It reads the compile commands of BUILD_DIR, which is configured here but
#      not built: only what the compiler needs before the first object (the generated
#      headers, Qt's moc output) is made.
# Usage: scripts/lint.sh [--format-only] [BUILD_DIR]   (default BUILD_DIR: build-tidy)
# Exits non-zero when either finds anything. To fix the form of a file: clang-format -i FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
format_only=0
if [[ ${1:-} == --format-only ]]; then
    format_only=1
    shift
fi
build=$(realpath -m "${1:-$root/build-tidy}")

echo "== clang-format"
git ls-files -z -- '*.h' '*.cpp' | xargs -0 clang-format --dry-run -Werror
[[ $format_only == 1 ]] && exit 0

echo "== clang-tidy"
# Configured with clang, so that the compile commands are the ones clang-tidy understands
# and its compiler warnings are clang's (as in the fuzz build). The tests are left out.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
    -DQN_BUILD_TESTS=OFF "-DQN_CORPUS_DIR=${QN_CORPUS_DIR:-$root/tests/data}" >/dev/null
# The headers written at build time, each by its own command alone: through ninja they
# would wait for the libraries of their target to be built. No file of src/ includes moc
# output, so moc is not run.
mapfile -t generated < <(ninja -C "$build" -t targets all |
    sed -n 's/^\([^/][^:]*\.h\): CUSTOM_COMMAND$/\1/p')
for header in "${generated[@]}"; do
    (cd "$build" && sh -c "$(ninja -t commands -s "$header")") >/dev/null
done
# Only the headers in this tree's src/, not the ones generated in the build folder's src/.
src_re="^$(printf '%s' "$root/src/" | sed 's/[][\.^$*+?(){}|]/\\&/g')"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
run-clang-tidy -quiet -p "$build" -j "$(nproc)" -header-filter "$src_re" "${src_re}.*\.cpp\$" \
    >"$log" 2>&1 || status=$?
# run-clang-tidy prints each command it runs and clang-tidy counts what it suppressed; only
# the findings are of interest, without the colours that run-clang-tidy always asks for.
sed 's/\x1b\[[0-9;]*m//g' "$log" |
    grep -v -E '^(clang-tidy-?[0-9]* |[0-9]+ warnings? (and [0-9]+ errors? )?generated|Suppressed [0-9]+ warnings|Use -header-filter)' ||
    true
exit "$status"
