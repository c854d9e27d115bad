# SPDX-License-Identifier: GPL-3.0-or-later
# Writes a C++ header that holds files byte for byte:
#   cmake -DOUTPUT=HEADER -DNAMESPACE=NS "-DFILES=FILE;..." -P EmbedFiles.cmake
# Each file becomes `inline constexpr std::string_view k<Name>` in NS, <Name> being its
# name without the extension in CamelCase (web-app.json: kWebApp). Every byte is written
# as an escape, so no text in a file can end the literal, and the view's explicit length
# keeps any byte, a zero byte included.

set(text "// Written by the build from the files named below; edit those, not this.\n")
string(APPEND text "#pragma once\n\n#include <string_view>\n\nnamespace ${NAMESPACE} {\n")
foreach(file IN LISTS FILES)
    get_filename_component(stem "${file}" NAME_WLE)
    string(REGEX REPLACE "[^A-Za-z0-9]+" ";" words "${stem}")
    set(name "k")
    foreach(word IN LISTS words)
        string(SUBSTRING "${word}" 0 1 head)
        string(SUBSTRING "${word}" 1 -1 tail)
        string(TOUPPER "${head}" head)
        string(APPEND name "${head}${tail}")
    endforeach()

    file(READ "${file}" hex HEX)
    string(LENGTH "${hex}" digits)
    math(EXPR bytes "${digits} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
    get_filename_component(shown "${file}" NAME)
    string(APPEND text "\n// ${shown}\ninline constexpr std::string_view ${name}{\"\"")
    string(LENGTH "${escaped}" length)
    set(line 128) # 32 bytes a line
    set(at 0)
    while(at LESS length)
        string(SUBSTRING "${escaped}" ${at} ${line} part)
        string(APPEND text "\n    \"${part}\"")
        math(EXPR at "${at} + ${line}")
    endwhile()
    string(APPEND text ",\n    ${bytes}};\n")
endforeach()
string(APPEND text "\n} // namespace ${NAMESPACE}\n")
file(WRITE "${OUTPUT}" "${text}")
