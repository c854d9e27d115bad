#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks that the test data is still the bytes its sources published.

Usage: check_data.py DATA_DIR    prints one line per fault and exits 1 when there is any

DATA_DIR/SOURCES lists rows "PATH blob ID [BYTES]" and "PATH tree ID". A blob row's file
must hash to ID as git hashes a file (so an end-of-line conversion, a stripped BOM or an
edit shows), a tree row's folder must hold exactly the files of tree ID, with their
executable bits. No file may be in DATA_DIR unless a row covers it: a document without a
recorded source has no place there. The hashes are computed here, so no git is needed.
"""

import hashlib
import os
import re
import sys

ROW = re.compile(r"^\s+(\S+)\s+(blob|tree)\s+([0-9a-f]{40})(?:\s+(\d+))?\s*$")
# The folder's own files, which describe the data rather than being part of it.
OWN_FILES = {"SOURCES", "README.md", ".gitattributes"}


def blob_id(data):
    return hashlib.sha1(b"blob %d\0" % len(data) + data).hexdigest()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def tree_id(folder, faults):
    """The git tree id of a flat folder of files."""
    entries = []
    # Bytes names: git sorts entries by their bytes, and a name need not be UTF-8.
    for name in sorted(os.listdir(os.fsencode(folder))):
        path = os.path.join(os.fsencode(folder), name)
        if not os.path.isfile(path) or os.path.islink(path):
            faults.append("%s: not a plain file" % os.fsdecode(path))
            continue
        mode = b"100755" if os.stat(path).st_mode & 0o100 else b"100644"
        entries.append(mode + b" " + name + b"\0" + bytes.fromhex(blob_id(read(path))))
    body = b"".join(entries)
    return hashlib.sha1(b"tree %d\0" % len(body) + body).hexdigest()


def check(data_dir):
    faults = []
    rows = []
    with open(os.path.join(data_dir, "SOURCES"), encoding="utf-8") as f:
        for line in f:
            match = ROW.match(line)
            if match:
                rows.append(match.groups())
    if not rows:
        return ["%s/SOURCES: no rows of files" % data_dir]

    covered_files = set()
    covered_folders = set()
    for path, kind, expected, size in rows:
        full = os.path.join(data_dir, path)
        if kind == "blob":
            covered_files.add(os.path.normpath(path))
            if not os.path.isfile(full):
                faults.append("%s: missing" % path)
                continue
            data = read(full)
            if size is not None and len(data) != int(size):
                faults.append("%s: %d bytes, SOURCES says %s" % (path, len(data), size))
            if blob_id(data) != expected:
                faults.append("%s: blob %s, SOURCES says %s" % (path, blob_id(data), expected))
        else:
            covered_folders.add(os.path.normpath(path))
            if not os.path.isdir(full):
                faults.append("%s: missing" % path)
                continue
            actual = tree_id(full, faults)
            if actual != expected:
                faults.append("%s: tree %s, SOURCES says %s" % (path, actual, expected))

    for folder, dirs, files in os.walk(data_dir):
        relative = os.path.relpath(folder, data_dir)
        if os.path.normpath(relative) in covered_folders:
            dirs.clear()
            continue
        for name in files:
            path = os.path.normpath(os.path.join(relative, name))
            if path not in covered_files and path not in OWN_FILES:
                faults.append("%s: not listed in SOURCES" % path)
    return faults


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    faults = check(argv[1])
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
