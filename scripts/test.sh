#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, then checks the code and builds and runs every test:
#   1. scripts/lint.sh: clang-format, then clang-tidy,
#   2. the two libFuzzer targets, built with clang and run for 30 s each on the corpus as seeds,
#   3. the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer,
#   4. the unit tests of the normal build,
#   5. the Debian package made from that build: installed with apt-get, checked and removed
#      (tests/package/check_package.sh; root only).
# Any failure, lint finding, sanitizer finding or fuzzer finding stops the script with a
# non-zero exit. QN_QUICK=1 runs only clang-format of step 1 and step 4. The test data is
# tests/data, or $QN_CORPUS_DIR when set.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
# Given on every configure, so that a build folder's cache cannot keep an older place.
export QN_CORPUS_DIR=${QN_CORPUS_DIR:-$root/tests/data}

scripts/install-deps.sh

if [[ "${QN_QUICK:-0}" == 1 ]]; then
    scripts/lint.sh --format-only
else
    scripts/lint.sh "$root/build-tidy"
fi

configure_and_build() { # DIR [cmake options...]
    local dir=$1
    shift
    cmake -S "$root" -B "$dir" -G Ninja -DQN_WERROR=ON "-DQN_CORPUS_DIR=$QN_CORPUS_DIR" "$@" \
        >/dev/null
    cmake --build "$dir" -j "$jobs"
}

if [[ "${QN_QUICK:-0}" != 1 ]]; then
    echo "== fuzzing (30 s for each of the two targets)"
    bash fuzz/run.sh "$root/build-fuzz" 30

    echo "== unit tests under AddressSanitizer + UndefinedBehaviorSanitizer"
    configure_and_build "$root/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "-DQN_SANITIZE=address;undefined"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs"
fi

echo "== unit tests"
configure_and_build "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

if [[ "${QN_QUICK:-0}" != 1 ]]; then
    echo "== Debian package: made from the build above, installed, checked, removed"
    if [[ $(id -u) -eq 0 ]]; then
        tests/package/check_package.sh --build-dir "$root/build"
    else
        echo "skipped: installing a package needs root"
    fi
fi
