#!/usr/bin/env bash
# Installs the Debian packages that building and testing Quillnode need.
# Quick when everything is present: apt is only asked when a package is missing.
# Usage: scripts/install-deps.sh [bench|shots]   (bench adds the reference parsers for
# bench/, shots the private X server and tools of scripts/screenshots.sh)
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    libgtest-dev libgmock-dev
    qt6-base-dev libqscintilla2-qt6-dev libicu-dev libre2-dev
    clang libclang-rt-14-dev
    # scripts/lint.sh
    clang-format clang-tidy
    python3
    # the Debian package and its checks: CPack's file type test, the menu entry, AppStream
    # and man page validators
    file desktop-file-utils appstream groff-base
)
case "${1:-}" in
bench) packages+=(rapidjson-dev nlohmann-json3-dev libsimdjson-dev) ;;
shots) packages+=(xvfb xauth xdotool imagemagick fonts-dejavu-core) ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
        missing+=("$p")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
    echo "missing packages: ${missing[*]}; run this script as root to install them" >&2
    exit 1
fi
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
