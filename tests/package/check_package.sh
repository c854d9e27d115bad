#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package as a user meets it: builds it (scripts/package.sh), installs it with
# apt-get, runs both programs, validates the menu entry, the AppStream metainfo and the man
# pages, then removes it and checks that nothing of it is left under /usr. Needs root, and
# a machine where quillnode is not installed otherwise.
# Usage: tests/package/check_package.sh [--build-dir DIR]   (DIR: as for scripts/package.sh)
set -euo pipefail
cd "$(dirname "$0")/../.."

if [[ $(id -u) -ne 0 ]]; then
    echo "check_package.sh: installing a package needs root" >&2
    exit 1
fi
if dpkg -s quillnode >/dev/null 2>&1; then
    echo "check_package.sh: quillnode is already installed here; remove it first" >&2
    exit 1
fi

work=$(mktemp -d)
installed=0
aptGet() { # apt-get ARGS..., quietly unless it fails; waits for another apt to finish
    DEBIAN_FRONTEND=noninteractive apt-get -y -qq -o DPkg::Lock::Timeout=300 "$@" \
        >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; return 1; }
}
cleanup() {
    [[ $installed == 0 ]] || aptGet remove quillnode || true
    rm -rf "$work"
}
trap cleanup EXIT

failed=0
# check NAME COMMAND...: COMMAND must succeed and print nothing.
check() {
    local name=$1 output
    shift
    if ! output=$("$@" 2>&1) || [[ -n $output ]]; then
        failed=$((failed + 1))
        printf 'FAILED %s\n%s\n' "$name" "$output"
    fi
}
# same WHAT EXPECTED ACTUAL
same() { [[ $2 == "$3" ]] || printf '%s: got "%s", want "%s"\n' "$1" "$3" "$2"; }

deb=$(scripts/package.sh "$@" "$work" | tail -n 1)
version=$(dpkg-deb -f "$deb" Version)
echo "package: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB"
check "package file name" same name "quillnode_${version}_$(dpkg --print-architecture).deb" \
    "$(basename "$deb")"
# dpkg-shlibdeps names the libraries' packages, from the C library up to Qt.
depends=$(dpkg-deb -f "$deb" Depends)
check "dependencies found by dpkg-shlibdeps" same Depends yes \
    "$([[ $depends == *libc6*libqscintilla2-qt6*libqt6widgets6* ]] && echo yes || echo "$depends")"

installed=1
aptGet install "$deb"
expected=(/usr/bin/quillnode /usr/bin/quillnode-cli /usr/share/applications/quillnode.desktop
    /usr/share/metainfo/io.quillnode.Quillnode.metainfo.xml /usr/share/mime/packages/quillnode.xml
    /usr/share/icons/hicolor/{scalable/apps/quillnode.svg,{64x64,256x256}/apps/quillnode.png}
    /usr/share/man/man1/{quillnode,quillnode-cli}.1.gz
    /usr/share/bash-completion/completions/quillnode-cli /usr/share/doc/quillnode/copyright)
dpkg -L quillnode >"$work/files"
missing() { for f in "${expected[@]}"; do grep -qx "$f" "$work/files" || echo "$f"; done; }
check "the package holds every file" missing

# The programs as a user starts them, from the PATH.
check "quillnode --version" same version "Quillnode $version" "$(quillnode --version 2>&1)"
check "quillnode-cli --version" same version "quillnode-cli $version" \
    "$(quillnode-cli --version 2>&1)"
check "quillnode-cli in a pipe" same output '{"a":[1]}' \
    "$(echo '{"a": [1]}' | quillnode-cli format --compact - 2>&1)"

check "desktop-file-validate" desktop-file-validate /usr/share/applications/quillnode.desktop
# The desktop database that dpkg's trigger rebuilt offers the editor for JSON files.
check "the editor is offered for application/json" \
    grep -q '^application/json=.*quillnode\.desktop' /usr/share/applications/mimeinfo.cache
for type in application/jsonl application/x-ndjson; do
    check "the editor is offered for $type" \
        grep -q "^$type=.*quillnode\.desktop" /usr/share/applications/mimeinfo.cache
done
# The MIME database that dpkg's trigger rebuilt knows JSON Lines files by their names.
jsonLinesGlobs() {
    for glob in jsonl ndjson; do
        grep -q "^[0-9]*:application/jsonl:\*\.$glob$" /usr/share/mime/globs2 ||
            echo "*.$glob is not application/jsonl"
    done
}
check "JSON Lines files have their MIME type" jsonLinesGlobs
appstream() {
    appstreamcli validate --no-net /usr/share/metainfo/io.quillnode.Quillnode.metainfo.xml \
        >"$work/appstream.log" 2>&1 || cat "$work/appstream.log"
}
check "appstreamcli validate" appstream
# groff reports every warning (-ww) on standard error and throws the text away (-z). The
# pages come from the package, in case this machine's dpkg leaves out manuals.
render() {
    dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "./usr/share/man/man1/$1.gz" | gzip -dc |
        LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z
}
for page in quillnode.1 quillnode-cli.1; do
    check "man page $page renders without warnings" render "$page"
done
completion() {
    bash -c 'source /usr/share/bash-completion/completions/quillnode-cli &&
        complete -p quillnode-cli >/dev/null'
}
check "the bash completion loads" completion

aptGet remove quillnode
installed=0
leftovers() {
    dpkg -s quillnode >/dev/null 2>&1 && echo "dpkg still knows quillnode"
    find /usr -iname '*quillnode*' 2>/dev/null
    grep -l quillnode /usr/share/applications/mimeinfo.cache 2>/dev/null
    true
}
check "removed without a trace" leftovers

if [[ $failed -ne 0 ]]; then
    echo "package checks: $failed failed"
    exit 1
fi
echo "package checks passed"
