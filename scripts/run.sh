#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds Quillnode and starts it with the given arguments.
# Until the editor window exists this starts the headless tool, quillnode-cli
# (with no arguments it shows its help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target quillnode-cli
if [[ $# -eq 0 ]]; then
    set -- --help
fi
exec build/src/quillnode-cli "$@"
