#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks the include layering of src/.

Usage: check_layers.py SRC_DIR    prints one "file:line: reason" line per violation and
                                  exits 1 when there is any, 0 otherwise
       check_layers.py --self-test  runs the checker on a small tree of known faults

Every #include of every .h and .cpp file under SRC_DIR is read (commented-out ones are
skipped). The layers, lowest first: json; platform and diagnostics (side by side, neither
includes the other); settings; editor; shell; then cli beside gui and app. A layer
includes only itself and the layers below it; app may include gui; cli and the Qt layers
never include each other. Qt headers belong to gui and app only, and json includes nothing
but the standard library and its own folder.

A quoted include is looked up in the including file's folder first, then in SRC_DIR, as
the compiler does; an angle include is a project file when it names one under SRC_DIR.
"""

import os
import re
import sys
import tempfile

# What each layer may include besides itself.
CORE = ("json", "platform", "diagnostics", "settings", "editor", "shell")
ALLOWED = {
    "json": set(),
    "platform": {"json"},
    "diagnostics": {"json"},
    "settings": {"json", "platform", "diagnostics"},
    "editor": {"json", "platform", "diagnostics", "settings"},
    "shell": {"json", "platform", "diagnostics", "settings", "editor"},
    "cli": set(CORE),
    "gui": set(CORE),
    "app": set(CORE) | {"gui"},
}
# Height of each layer, for saying why an include is refused.
LEVEL = {"json": 0, "platform": 1, "diagnostics": 1, "settings": 2, "editor": 3,
         "shell": 4, "cli": 5, "gui": 5, "app": 6}
QT_LAYERS = {"gui", "app"}

# The C++ standard library's headers, its C headers in both spellings, the headers of the
# system C library (POSIX) and the compiler's sanitizer interface, which json may use as well.
CPP_HEADERS = set("""
algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex
concepts condition_variable coroutine deque exception execution expected filesystem
flat_map flat_set format forward_list fstream functional future generator initializer_list
iomanip ios iosfwd iostream istream iterator latch limits list locale map mdspan memory
memory_resource mutex new numbers numeric optional ostream print queue random ranges ratio
regex scoped_allocator semaphore set shared_mutex source_location span spanstream sstream
stack stacktrace stdexcept stdfloat stop_token streambuf string string_view strstream
syncstream system_error thread tuple type_traits typeindex typeinfo unordered_map
unordered_set utility valarray variant vector version
""".split())
C_HEADERS = set("""
assert complex ctype errno fenv float inttypes iso646 limits locale math setjmp signal
stdalign stdarg stdatomic stdbit stdbool stdckdint stddef stdint stdio stdlib stdnoreturn
string tgmath threads time uchar wchar wctype
""".split())
POSIX_HEADERS = set("""
aio.h arpa/inet.h cpio.h dirent.h dlfcn.h fcntl.h fmtmsg.h fnmatch.h ftw.h glob.h grp.h
iconv.h langinfo.h libgen.h monetary.h mqueue.h ndbm.h net/if.h netdb.h netinet/in.h
netinet/tcp.h nl_types.h poll.h pthread.h pwd.h regex.h sched.h search.h semaphore.h
spawn.h strings.h stropts.h syslog.h tar.h termios.h trace.h ulimit.h unistd.h utime.h
utmpx.h wordexp.h
""".split())

INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"\n]*)[>"]', re.MULTILINE)
RAW_PREFIXES = {"R", "LR", "uR", "UR", "u8R"}


def is_standard_header(name):
    # sanitizer/: the compiler's own interface to its sanitizers (the pool marks its free
    # memory for AddressSanitizer).
    if (name in CPP_HEADERS or name in POSIX_HEADERS or name.startswith("sys/")
            or name.startswith("sanitizer/")):
        return True
    if name.startswith("c") and name[1:] in C_HEADERS:
        return True
    return name.endswith(".h") and name[:-2] in C_HEADERS


def is_qt_header(name):
    return name.startswith("Q") or name.startswith("Qsci/") or name.startswith("qt")


def word_before(text, i):
    """The identifier or number that ends right before position `i`."""
    start = i
    while start > 0 and (text[start - 1].isalnum() or text[start - 1] == "_"):
        start -= 1
    return text[start:i]


def blank_comments(text):
    """The text with comments, string and character literals replaced by blanks; line
    breaks stay, so line numbers do not move. A quote that opens no literal ends with its
    line, which keeps a misread from spreading."""
    out = list(text)
    i, n = 0, len(text)

    def blank(start, end):
        for k in range(start, end):
            if out[k] != "\n":
                out[k] = " "

    while i < n:
        c = text[i]
        pair = text[i:i + 2]
        if pair == "//":
            end = i
            while end < n and (text[end] != "\n" or text[end - 1] == "\\"):
                end += 1
            blank(i, end)
            i = end
        elif pair == "/*":
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            blank(i, end)
            i = end
        elif c == '"' and word_before(text, i) in RAW_PREFIXES:
            open_paren = text.find("(", i)
            delimiter = text[i + 1:open_paren] if open_paren >= 0 else ""
            end = text.find(")" + delimiter + '"', open_paren)
            end = n if open_paren < 0 or end < 0 else end + len(delimiter) + 2
            blank(i, end)
            i = end
        elif c == "'" and word_before(text, i)[:1].isdigit():
            i += 1  # a digit separator (1'000)
        elif c in "\"'":
            end = i + 1
            while end < n and text[end] not in (c, "\n"):
                end += 2 if text[end] == "\\" else 1
            end = min(end + 1, n)
            blank(i, end)
            i = end
        else:
            i += 1
    return "".join(out)


def blank_literals_keeping_includes(text):
    """Comments and literals blanked, but the quoted name of an #include kept."""
    blanked = blank_comments(text)
    lines, kept = text.split("\n"), blanked.split("\n")
    for k, line in enumerate(kept):
        if re.match(r"[ \t]*#[ \t]*include\b", line):
            kept[k] = lines[k]
    return "\n".join(kept)


def layer_of(path, src):
    rel = os.path.relpath(path, src)
    parts = rel.split(os.sep)
    return parts[0] if len(parts) > 1 else None


def resolve(name, bracket, including_dir, src):
    """The project file an include names, or None for a header from elsewhere."""
    candidates = [os.path.join(src, name)]
    if bracket == '"':
        candidates.insert(0, os.path.join(including_dir, name))
    for candidate in candidates:
        candidate = os.path.normpath(candidate)
        inside = os.path.commonpath([candidate, src]) == src
        if inside and os.path.isfile(candidate):
            return candidate
    # A quoted path that starts at a layer folder belongs to that layer, file or no file.
    first = name.split("/")[0]
    if bracket == '"' and "/" in name and first in ALLOWED:
        return os.path.join(src, name)
    return None


def sorted_allowed(layer):
    return sorted(ALLOWED[layer] | {layer}, key=lambda name: (LEVEL[name], name))


def why_refused(layer, target):
    if {layer, target} & {"cli"} and {layer, target} & QT_LAYERS:
        return "cli and the Qt layers (gui, app) never include each other"
    if LEVEL[target] > LEVEL[layer]:
        return f"{target} is a layer above {layer}"
    return f"{target} sits beside {layer}, which includes only {', '.join(sorted_allowed(layer))}"


def include_violation(layer, name, bracket, path, src):
    spelled = f"{bracket}{name}{'>' if bracket == '<' else chr(34)}"
    target_file = resolve(name, bracket, os.path.dirname(path), src)
    if target_file is None:
        if is_qt_header(name) and layer not in QT_LAYERS:
            return f"Qt header {spelled} outside src/gui and src/app"
        if layer == "json" and not (bracket == "<" and is_standard_header(name)):
            return f"json includes {spelled}: only the standard library and src/json"
        return None
    target = layer_of(target_file, src)
    if layer == "json" and target != "json":
        return f"json includes {spelled}: only the standard library and src/json"
    if layer is None or target not in ALLOWED or layer not in ALLOWED:
        return None  # files of no layer are reported once, on their own
    if target != layer and target not in ALLOWED[layer]:
        return f"{layer} includes {target} ({spelled}): {why_refused(layer, target)}"
    return None


def check(src):
    """The violations under `src`, as "file:line: reason" lines, in file order."""
    src = os.path.abspath(src)
    base = os.path.dirname(src)
    violations = []
    for folder, dirs, files in os.walk(src):
        dirs.sort()
        for file_name in sorted(files):
            if not file_name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, file_name)
            shown = os.path.relpath(path, base)
            layer = layer_of(path, src)
            if layer not in ALLOWED:
                violations.append(f"{shown}:1: outside every layer folder")
                layer = None
            with open(path, encoding="utf-8", errors="replace") as f:
                text = blank_literals_keeping_includes(f.read())
            for match in INCLUDE.finditer(text):
                line = text.count("\n", 0, match.start()) + 1
                reason = include_violation(layer, match.group(2).strip(), match.group(1),
                                           path, src)
                if reason:
                    violations.append(f"{shown}:{line}: {reason}")
    return violations


# --- self-test --------------------------------------------------------------------------------

SELF_TEST_TREE = {
    # Clean files: own-folder and below-layer includes in both spellings, standard and
    # system headers, Qt in gui and app, commented-out and quoted includes.
    "json/TJSONData.h": '#include <vector>\n#include <cstdint>\n#include "JsonPool.h"\n',
    "json/JsonPool.h": "#pragma once\n",
    "json/JsonPool.cpp": '#include "JsonPool.h"\n#include <sys/mman.h>\n#include <stdlib.h>\n',
    "platform/Ports.h": '#include "json/TJSONData.h"\n',
    "platform/TTreeControl.cpp": '#include "Ports.h"\n#include <functional>\n',
    "diagnostics/Log.h": '#include <string>\n#include "json/JsonPool.h"\n',
    "settings/Settings.cpp": '#include "platform/Ports.h"\n#include "diagnostics/Log.h"\n'
                             '#include <unistd.h>\n',
    "editor/FormJsonEditor.h": '#include "settings/Settings.cpp"\n#include "../platform/Ports.h"\n',
    "editor/EditorFilter.cpp": '#include "FormJsonEditor.h"\n#include <unicode/ucasemap.h>\n'
                               '// #include <QString>\n/* old:\n#include "shell/Main.h"\n*/\n'
                               'const char* s = "/*";\n#include "editor/FormJsonEditor.h"\n'
                               'auto r = R"x(\n#include <QWidget>\n)x";\nint m = 1\'000;\n',
    "shell/Main.h": '#include "editor/FormJsonEditor.h"\n',
    "cli/main.cpp": '#include "shell/Main.h"\n#include "platform/Ports.h"\n#include "Commands.h"\n',
    "cli/Commands.h": "#pragma once\n",
    "gui/Widget.h": '#include <QWidget>\n#include <Qsci/qsciscintilla.h>\n#include "shell/Main.h"\n',
    "gui/Widget.cpp": '#include "Widget.h"\n#include "ui_Widget.h"\n#include <qtwidgetsglobal.h>\n',
    "app/main.cpp": '#include <QApplication>\n#include "gui/Widget.h"\n#include "cli/../gui/Widget.h"\n',
    # One fault of each kind.
    "json/JsonReader.cpp": '#include "TJSONData.h"\n#include <unicode/uchar.h>\n'
                           '#include "platform/Ports.h"\n#include "Missing.h"\n',
    "json/FloatText.h": "#include <QString>\n",
    "platform/FileBytes.cpp": '#include "Ports.h"\n#include "diagnostics/Log.h"\n',
    "diagnostics/LogBuffer.cpp": ' #  include <QtCore/QString>\n#include "settings/Settings.cpp"\n',
    "settings/Mru.cpp": '#include "../editor/FormJsonEditor.h"\n#include <qtest.h>\n',
    "editor/Paths.cpp": '#include <editor/FormJsonEditor.h>\n#include <shell/Main.h>\n',
    "shell/Tabs.cpp": '#include "gui/Widget.h"\n#include "cli/Commands.h"\n',
    "cli/Run.cpp": '#include "gui/Widget.h"\n#include <QCoreApplication>\n',
    "gui/View.cpp": '#include "app/main.cpp"\n#include "cli/Commands.h"\n',
    "app/Start.cpp": '#include "cli/Commands.h"\n',
    "tools/gen.cpp": '#include "json/TJSONData.h"\n#include <QString>\n',
}

SELF_TEST_EXPECTED = [
    "src/app/Start.cpp:1: app includes cli (\"cli/Commands.h\"): "
    "cli and the Qt layers (gui, app) never include each other",
    "src/cli/Run.cpp:1: cli includes gui (\"gui/Widget.h\"): "
    "cli and the Qt layers (gui, app) never include each other",
    "src/cli/Run.cpp:2: Qt header <QCoreApplication> outside src/gui and src/app",
    "src/diagnostics/LogBuffer.cpp:1: Qt header <QtCore/QString> outside src/gui and src/app",
    "src/diagnostics/LogBuffer.cpp:2: diagnostics includes settings (\"settings/Settings.cpp\"): "
    "settings is a layer above diagnostics",
    "src/editor/Paths.cpp:2: editor includes shell (<shell/Main.h>): "
    "shell is a layer above editor",
    "src/gui/View.cpp:1: gui includes app (\"app/main.cpp\"): app is a layer above gui",
    "src/gui/View.cpp:2: gui includes cli (\"cli/Commands.h\"): "
    "cli and the Qt layers (gui, app) never include each other",
    "src/json/FloatText.h:1: Qt header <QString> outside src/gui and src/app",
    "src/json/JsonReader.cpp:2: json includes <unicode/uchar.h>: "
    "only the standard library and src/json",
    "src/json/JsonReader.cpp:3: json includes \"platform/Ports.h\": "
    "only the standard library and src/json",
    "src/json/JsonReader.cpp:4: json includes \"Missing.h\": "
    "only the standard library and src/json",
    "src/platform/FileBytes.cpp:2: platform includes diagnostics (\"diagnostics/Log.h\"): "
    "diagnostics sits beside platform, which includes only json, platform",
    "src/settings/Mru.cpp:1: settings includes editor (\"../editor/FormJsonEditor.h\"): "
    "editor is a layer above settings",
    "src/settings/Mru.cpp:2: Qt header <qtest.h> outside src/gui and src/app",
    "src/shell/Tabs.cpp:1: shell includes gui (\"gui/Widget.h\"): gui is a layer above shell",
    "src/shell/Tabs.cpp:2: shell includes cli (\"cli/Commands.h\"): cli is a layer above shell",
    "src/tools/gen.cpp:1: outside every layer folder",
    "src/tools/gen.cpp:2: Qt header <QString> outside src/gui and src/app",
]


def self_test():
    with tempfile.TemporaryDirectory() as root:
        src = os.path.join(root, "src")
        for name, content in SELF_TEST_TREE.items():
            path = os.path.join(src, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(content)
        found = check(src)
    if found == SELF_TEST_EXPECTED:
        print(f"self-test passed: {len(found)} violations found as expected")
        return 0
    for line in sorted(set(found) - set(SELF_TEST_EXPECTED)):
        print(f"unexpected: {line}")
    for line in sorted(set(SELF_TEST_EXPECTED) - set(found)):
        print(f"missing:    {line}")
    if set(found) == set(SELF_TEST_EXPECTED):
        print("same violations in another order or repeated:", *found, sep="\n  ")
    return 1


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2 or not os.path.isdir(argv[1]):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    violations = check(argv[1])
    for line in violations:
        print(line)
    return 1 if violations else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
