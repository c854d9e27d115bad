#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package quillnode_VERSION_ARCH.deb: a Release build of the two programs
# in build-release, then CPack. Prints the package's path on standard output, and what
# the build says on standard error.
# Usage: scripts/package.sh [--build-dir DIR] [OUTDIR]
#   OUTDIR       where the package goes (default: build-release/packages)
#   --build-dir  build in DIR instead; a DIR that is already configured keeps its build
#                type, so that the tests' build can be packaged without building again
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build=$root/build-release
out=
while [[ $# -gt 0 ]]; do
    case $1 in
    --build-dir)
        [[ $# -ge 2 ]] || { echo "package.sh: --build-dir takes a folder" >&2; exit 64; }
        build=$(realpath -m "$2")
        shift 2
        ;;
    -*) echo "package.sh: unknown option $1" >&2; exit 64 ;;
    *)
        [[ -z $out ]] || { echo "package.sh: one OUTDIR only" >&2; exit 64; }
        out=$(realpath -m "$1")
        shift
        ;;
    esac
done
out=${out:-$build/packages}

scripts/install-deps.sh >&2
if [[ ! -f $build/CMakeCache.txt ]]; then
    # Only the two programs are built (CPack builds nothing itself), so the tests are left
    # out of this build.
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQN_BUILD_TESTS=OFF \
        >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target quillnode quillnode-cli >&2
mkdir -p "$out"
# CPack stages the installation under OUTDIR; only the package stays.
if ! log=$(cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" 2>&1); then
    echo "$log" >&2
    exit 1
fi
rm -rf "$out/_CPack_Packages"
sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' <<<"$log"
