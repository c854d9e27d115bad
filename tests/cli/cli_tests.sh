#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# End-to-end checks of quillnode-cli: exact output bytes and exit codes.
set -u
cli=${QN_CLI:?path of quillnode-cli}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

# expect NAME EXIT_CODE STDOUT STDERR -- ARGS...
# Standard input is the file $stdin names (`stdin=FILE expect ...`), else empty.
expect() {
    local name=$1 code=$2 out=$3 err=$4
    shift 5
    local gotOut gotErr gotCode
    "$cli" "$@" <"${stdin:-/dev/null}" >"$work/out" 2>"$work/err"
    gotCode=$?
    gotOut=$(cat "$work/out"; printf x)
    gotErr=$(cat "$work/err"; printf x)
    if [[ $gotCode == "$code" && $gotOut == "${out}x" && $gotErr == "${err}x" ]]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        printf 'FAILED %s: exit %s (want %s)\n--- stdout\n%s\n--- stderr\n%s\n' \
            "$name" "$gotCode" "$code" "${gotOut%x}" "${gotErr%x}"
    fi
}

printf '{"a":1,"b":[1,2],"c":{},"d":[],"e":"x/y","f":3.14}' >"$work/doc.json"
printf '[1,]' >"$work/bad.json"
printf ' \r\n\t ' >"$work/blank.json"
: >"$work/empty.json"
printf '{"a":1,\n"a":2}' >"$work/dup.json"
printf '\n\n  [1\n' >"$work/eof.json"
printf '[]' >"$work/empty-array.json"
printf '{"a":[1,"x\\ty\\\\"],"first name":true,"big":18446744073709551615,"f":1e20,"n":null}' \
    >"$work/paths.json"

# On standard output a text ends with a line break; numbers keep their texts.
formatted=$(printf '{\n\t"a": 1,\n\t"b": [\n\t\t1,\n\t\t2\n\t],\n\t"c": {\n\t},\n\t"d": [\n\t],\n\t"e": "x/y",\n\t"f": 3.14\n}')
expect "format" 0 "$formatted"$'\n' "" -- format "$work/doc.json"
expect "format --compact" 0 $'{"a":1,"b":[1,2],"c":{},"d":[],"e":"x/y","f":3.14}\n' "" \
    -- format --compact "$work/doc.json"
printf '[01.1, .5, 2.e1, 1.0E-7, 100]' >"$work/lenient.json"
expect "format writes lenient numbers anew, doubles in their shortest form" 0 \
    $'[1.1,0.5,20.0,1.0E-7,100]\n' "" -- format --compact "$work/lenient.json"
expect "check ok" 0 "" "" -- check "$work/doc.json"
expect "check syntax error" 1 "" $'Could not parse text as JSON.\nError at line 1, Pos 4: Unexpected token (]) encountered.\n' \
    -- check "$work/bad.json"
expect "check error at the end" 1 "" $'Could not parse text as JSON.\nError at line 4, Pos 0: Expected comma (,) or square bracket (]), got token "EOF".\n' \
    -- check "$work/eof.json"
expect "check no value" 1 "" $'Could not parse text as JSON.\n\n' -- check "$work/blank.json"
expect "format duplicate" 1 "" $'Could not parse text as JSON.\nError at line 2, Pos 0: Duplicate object member: "a" (path $.a)\n' \
    -- format "$work/dup.json"
printf '\n{"a":1} {"b":2}\n{"c":3}\n' >"$work/after.json"
expect "text after the first value is named, not dropped unsaid" 0 $'{"a":1}\n' \
    $'Text after the first JSON value, from line 2, is ignored.\n' \
    -- format --compact "$work/after.json"

# JSON Lines: by name (any case) or by values that each start on a later line.
printf '{"user":"ann","n":[1,2]}\r\n\n{"user":"bob"}\n\n' >"$work/log.JSONL"
printf '{"a":1}\n\n[2,\n3]\n' >"$work/lines.json"
printf '{"a":1}\n{"a":2}\n\n{"a" 3}\n' >"$work/bad.ndjson"
printf '{"a":1}\n2 3\n' >"$work/shared-line.json"
printf '[{"a":1},"x\\n",[]]' >"$work/array.json"
: >"$work/empty.jsonl"
expect "JSON Lines are formatted one compact record per line" 0 \
    $'{"user":"ann","n":[1,2]}\n{"user":"bob"}\n' "" -- format "$work/log.JSONL"
expect "JSON Lines found by their values" 0 $'{"a":1}\n[2,3]\n' "" -- format "$work/lines.json"
stdin=$work/lines.json expect "JSON Lines from standard input" 0 $'{"a":1}\n[2,3]\n' "" -- format -
expect "format --lines writes an array's items a line each" 0 $'{"a":1}\n"x\\n"\n[]\n' "" \
    -- format --lines "$work/array.json"
expect "format --lines writes another value as one line" 0 $'{"a":1,"b":[1,2],"c":{},"d":[],"e":"x/y","f":3.14}\n' "" \
    -- format --lines "$work/doc.json"
expect "format --lines --compact" 64 "" $'quillnode-cli: format takes --compact or --lines, not both\nTry \'quillnode-cli --help\'.\n' \
    -- format --lines --compact "$work/doc.json"
expect "an empty JSON Lines file has no records" 0 "" "" -- format "$work/empty.jsonl"
expect "paths across records" 0 "$(printf '$\tArray\t\n$[0]\tObject\t\n$[0].user\tString\tann\n$[0].n\tArray\t\n$[0].n[0]\tInteger\t1\n$[0].n[1]\tInteger\t2\n$[1]\tObject\t\n$[1].user\tString\tbob')"$'\n' "" \
    -- paths "$work/log.JSONL"
expect "filter across records" 0 $'Nodes: 2 of 8\n$[0].user\n$[1].user\n' "" \
    -- filter --search-for 1 user "$work/log.JSONL"
expect "get in a record" 0 $'"bob"\n' "" -- get '$[1].user' "$work/log.JSONL"
expect "get JsonCpp notation in a record" 0 $'2\n' "" -- get --format 2 'root[0]["n"][1]' "$work/log.JSONL"
expect "a fault names its record and line" 1 "" \
    $'Could not parse text as JSON.\nRecord 3 (line 4): Error at line 4, Pos 6: Expected colon (:), got token "3".\n' \
    -- check "$work/bad.ndjson"
expect "a record on the line of the one before" 1 "" \
    $'Could not parse text as JSON.\nRecord 3 (line 2): Error at line 2, Pos 2: the record starts on the line where the one before it ends; JSON Lines put each record on a line of its own.\n' \
    -- check "$work/shared-line.json"
# An unfinished record is named where it stops, not by the record after it or a line past
# the end; in an object the fault names what an object expects.
printf '{"a":1}\n{"b":2\n{"c":3}\n' >"$work/open.jsonl"
printf '{"a":1}\n["b"\n' >"$work/open-end.jsonl"
expect "an unfinished record is named, not the next" 1 "" \
    $'Could not parse text as JSON.\nRecord 2 (line 2): Error at line 2, Pos 6: Expected comma (,) or curly brace (}), got the end of the line.\n' \
    -- check "$work/open.jsonl"
expect "an unfinished last record is named on its line" 1 "" \
    $'Could not parse text as JSON.\nRecord 2 (line 2): Error at line 2, Pos 4: Expected comma (,) or square bracket (]), got token "EOF".\n' \
    -- check "$work/open-end.jsonl"
"$cli" format --lines -o "$work/out.jsonl" "$work/array.json" &&
    "$cli" format -o "$work/out2.jsonl" "$work/out.jsonl" &&
    cmp -s "$work/out.jsonl" "$work/out2.jsonl" && passed=$((passed + 1)) || {
    failed=$((failed + 1)); echo "FAILED JSON Lines written to a file read back the same"; }
expect "check empty file" 2 "" "Failed to read $work/empty.json"$'\n' -- check "$work/empty.json"
expect "check missing file" 2 "" "Failed to read $work/none.json"$'\nThe file does not exist.\n' -- check "$work/none.json"
expect "check a folder" 2 "" "Failed to read $work"$'\n' -- check "$work"
expect "unknown command" 64 "" $'quillnode-cli: unknown command frobnicate\nTry \'quillnode-cli --help\'.\n' \
    -- frobnicate "$work/doc.json"

expect "format keeps integers above 2^63 - 1" 0 \
    '{"a":[1,"x\ty\\"],"first name":true,"big":18446744073709551615,"f":1e20,"n":null}'$'\n' "" \
    -- format --compact "$work/paths.json"
# paths_of ROOT OPEN CLOSE: the expected paths output with ROOT and member brackets.
paths_of() {
    local r=$1 o=$2 c=$3 t=$'\t'
    printf '%s\n' "$r${t}Object$t" "$r${o}a$c${t}Array$t" "$r${o}a$c[0]${t}Integer${t}1" \
        "$r${o}a$c[1]${t}String${t}x\\ty\\\\" "$r${o}first name$c${t}Bool${t}true" \
        "$r${o}big$c${t}Integer${t}18446744073709551615" "$r${o}f$c${t}Float${t}1E20" \
        "$r${o}n$c${t}Null${t}null"
}
expect "paths" 0 "$(paths_of '$' . '')"$'\n' "" -- paths "$work/paths.json"
expect "paths bracket notation" 0 "$(paths_of '$' "['" "']")"$'\n' "" \
    -- paths --path-format 1 "$work/paths.json"
expect "paths JsonCpp notation, option after FILE" 0 "$(paths_of root '["' '"]')"$'\n' "" \
    -- paths "$work/paths.json" --path-format 2
expect "paths bad notation" 64 "" $'quillnode-cli: --format takes 0, 1 or 2\nTry \'quillnode-cli --help\'.\n' \
    -- paths --format 3 "$work/paths.json"

# Paths and values are escaped so that a line is a node and a TAB parts columns; the
# bracket notation's own backslashes are escaped again, like any other.
printf '{"a\\nb":1,"t\\tx":"v\\u0000w","z\\u0000y":[true],"c\\rd":null,"k\\\\l":"q","g'"'"'h":0}' \
    >"$work/names.json"
expect "paths escapes names and values" 0 "$(tr '|' '\t' <<'EOF'
$|Object|
$.a\nb|Integer|1
$.t\tx|String|v\0w
$.z\0y|Array|
$.z\0y[0]|Bool|true
$.c\rd|Null|null
$.k\\l|String|q
$.g'h|Integer|0
EOF
)"$'\n' "" -- paths "$work/names.json"
expect "filter escapes names" 0 "$(cat <<'EOF'
Nodes: 8
$
$['a\nb']
$['t\tx']
$['z\0y']
$['z\0y'][0]
$['c\rd']
$['k\\\\l']
$['g\\'h']
EOF
)"$'\n' "" -- filter --path-format 1 '' "$work/names.json"

printf '{"a":{"b":{"id":1}},"c":[{"x":{"ID":"z"}}],"n":null,"t":false,"s":"Die Straße"}' \
    >"$work/filter.json"
expect "stats" 0 "File: $work/filter.json
Node: \$

total nodes:              11
object nodes:             5
array nodes:              1
string nodes:             2
float nodes:              0
int nodes:                1
bool nodes:               1
null nodes:               1

named nodes (keys):       9
total names length:       11
string vals total length: 12

maximum nesting level:    4"$'\n' "" -- stats "$work/filter.json"
# stats_of FILE NODE N...: a report with the twelve numbers N, top to bottom.
stats_of() {
    local labels=("total nodes:" "object nodes:" "array nodes:" "string nodes:" "float nodes:"
        "int nodes:" "bool nodes:" "null nodes:" "" "named nodes (keys):" "total names length:"
        "string vals total length:" "" "maximum nesting level:")
    printf 'File: %s\nNode: %s\n' "$1" "$2"
    shift 2
    local label
    for label in "${labels[@]}"; do
        if [[ -z $label ]]; then
            printf '\n'
        else
            printf '\n%-26s%s' "$label" "$1"
            shift
        fi
    done
}
expect "stats JsonCpp notation" 0 \
    "$(stats_of "$work/empty-array.json" root 1 0 1 0 0 0 0 0 0 0 0 1)"$'\n' "" \
    -- stats --path-format 2 "$work/empty-array.json"
expect "stats unreadable" 2 "" "Failed to read $work/none.json"$'\nThe file does not exist.\n' -- stats "$work/none.json"
expect "stats not JSON" 1 "" $'Could not parse text as JSON.\nError at line 1, Pos 4: Unexpected token (]) encountered.\n' \
    -- stats "$work/bad.json"
expect "filter deep matches, any case" 0 $'Nodes: 2 of 11\n$.a.b.id\n$.c[0].x.ID\n' "" \
    -- filter id "$work/filter.json"
expect "filter a Boolean by its value, any case" 0 $'Nodes: 1 of 11\n$.t\n' "" \
    -- filter FaLsE "$work/filter.json"
expect "filter other text matches no Boolean" 0 $'Nodes: 0 of 11\n' "" \
    -- filter --search-for 2 zzzz "$work/filter.json"
expect "filter case-sensitive names" 0 $'Nodes: 1 of 11\n$.c[0].x.ID\n' "" \
    -- filter --case-sensitive --search-for 1 ID "$work/filter.json"
expect "filter full upper-casing" 0 $'Nodes: 1 of 11\n$[\'s\']\n' "" \
    -- filter --path-format 1 --search-for 2 --types string STRASSE "$work/filter.json"
expect "filter whole text" 0 $'Nodes: 1 of 11\n$.c[0].x.ID\n' "" \
    -- filter --whole-text --search-for 2 --types string Z "$work/filter.json"
expect "filter types, no text" 0 $'Nodes: 2 of 11\nroot["n"]\nroot["t"]\n' "" \
    -- filter --types null,bool --path-format 2 '' "$work/filter.json"
expect "filter inactive" 0 "Nodes: 11"$'\n'"$(printf '%s\n' '$' '$.a' '$.a.b' '$.a.b.id' '$.c' \
    '$.c[0]' '$.c[0].x' '$.c[0].x.ID' '$.n' '$.t' '$.s')"$'\n' "" -- filter '' "$work/filter.json"
expect "filter text after --" 0 $'Nodes: 0 of 11\n' "" -- filter -- --id "$work/filter.json"
# usage_of PROBLEM: the standard error of a usage fault.
usage_of() { printf "quillnode-cli: %s\nTry 'quillnode-cli --help'.\n" "$1"; }
expect "filter unknown type" 64 "" "$(usage_of "unknown node type 'nums' in --types \
(string, numbers, bool, object, array, null)")"$'\n' -- filter --types string,nums x "$work/filter.json"
expect "filter without TEXT" 64 "" "$(usage_of 'filter takes exactly one TEXT and one FILE')"$'\n' \
    -- filter "$work/filter.json"
expect "filter bad search-for" 64 "" "$(usage_of '--search-for takes 0, 1 or 2')"$'\n' \
    -- filter --search-for 3 x "$work/filter.json"
expect "filter unreadable" 2 "" "Failed to read $work/none.json"$'\nThe file does not exist.\n' -- filter x "$work/none.json"

# check NAME STATUS: counts a test that passed when STATUS is 0.
check() {
    if [[ $2 == 0 ]]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED $1"
        return 1
    fi
}

# get: the node at PATH as format writes it; a path in any notation, the escapes of
# "Copy node path" included; a missing node or a malformed path is exit 1 with the message
# the editor's Go to shows, in the notation --path-format names.
printf '{"statuses":[{"id":7},{"user":{"name":"Ann","it'"'"'s":"q\\"x","a.b":[1.5,18446744073709551615]}}]}' \
    >"$work/get.json"
expect "get a subtree, formatted" 0 $'{\n\t"name": "Ann",\n\t"it\'s": "q\\"x",\n\t"a.b": [\n\t\t1.5,\n\t\t18446744073709551615\n\t]\n}\n' "" \
    -- get '$.statuses[1].user' "$work/get.json"
expect "get compact, bracket notation" 0 $'[1.5,18446744073709551615]\n' "" \
    -- get --compact "\$['statuses'][1]['user']['a.b']" "$work/get.json"
expect "get an escaped name, JsonCpp notation" 0 '"q\"x"'$'\n' "" \
    -- get 'root["statuses"][1]["user"]["it'"'"'s"]' "$work/get.json"
expect "get the root, compact" 0 '{"statuses":[{"id":7},{"user":{"name":"Ann","it'"'"'s":"q\"x","a.b":[1.5,18446744073709551615]}}]}'$'\n' "" \
    -- get --compact root "$work/get.json"
expect "get a missing member" 1 "" $'No member \'usr\' in $.statuses[1]\n' \
    -- get '$.statuses[1].usr' "$work/get.json"
expect "get a missing item, message in JsonCpp notation" 1 "" \
    $'No item [2] in root["statuses"] (it has 2 items)\n' \
    -- get --path-format 2 '$.statuses[2]' "$work/get.json"
expect "get a malformed path" 1 "" \
    $'Malformed path at character 13: expected \']\' after the index\n' \
    -- get '$.statuses[1x]' "$work/get.json"
stdin=$work/get.json expect "get from standard input" 0 $'7\n' "" -- get '$.statuses[0].id' -
expect "get without PATH" 64 "" "$(usage_of 'get takes exactly one PATH and one FILE')"$'\n' \
    -- get "$work/get.json"
expect "get unreadable" 2 "" "Failed to read $work/none.json"$'\nThe file does not exist.\n' \
    -- get '$' "$work/none.json"
expect "get not JSON" 1 "" $'Could not parse text as JSON.\nError at line 1, Pos 4: Unexpected token (]) encountered.\n' \
    -- get '$' "$work/bad.json"
# Every path paths prints, in each notation, gets its node: the same nodes in the same
# order whatever the notation (paths' own escapes undone first).
printf '{"a.b":{"c[0]":[1,{"it'"'"'s":"v","k\\\\l":true,"":null,"$":2}]},"0":{"x y":[]},"[\\"q\\"]":3}' \
    >"$work/awkward.json"
for n in 0 1 2; do
    "$cli" paths --path-format "$n" "$work/awkward.json" | cut -f1 | while IFS= read -r line; do
        printf -v path '%b' "$line"
        "$cli" get --compact "$path" "$work/awkward.json" || echo "FAILED: $path"
    done >"$work/got$n"
done
[[ $(wc -l <"$work/got0") == 12 ]] && ! grep -q FAILED "$work/got0" "$work/got1" "$work/got2" &&
    cmp -s "$work/got0" "$work/got1" && cmp -s "$work/got0" "$work/got2"
check "get finds every path paths prints, in each notation" $? || cat "$work/got"*

# --format is the alias of --path-format: the same bytes and exit code in every command
# that takes a path notation, in every notation.
for n in 0 1 2; do
    for command in paths stats "filter a"; do
        read -ra words <<<"$command"
        "$cli" "${words[@]}" --path-format "$n" "$work/paths.json" >"$work/long" 2>&1
        longCode=$?
        "$cli" "${words[@]}" --format "$n" "$work/paths.json" >"$work/short" 2>&1
        shortCode=$?
        [[ $longCode == 0 && $shortCode == 0 && -s $work/long ]] &&
            cmp -s "$work/long" "$work/short"
        check "--format $n is --path-format $n in $command" $?
    done
done
expect "stats bad notation, alias spelling" 64 "" "$(usage_of '--format takes 0, 1 or 2')"$'\n' \
    -- stats --format '' "$work/filter.json"

# Options belong to the commands that name them.
for line in "format --path-format 1" "check --format 1" "paths --compact" "stats --types null" \
    "filter --compact x" "get --types null x"; do
    read -ra words <<<"$line"
    expect "${words[0]} refuses ${words[1]}" 64 "" "$(usage_of "unknown option ${words[1]}")"$'\n' \
        -- "${words[@]}" "$work/doc.json"
done
expect "no command" 64 "" "$(usage_of 'no command given')"$'\n' --
expect "paths without FILE" 64 "" "$(usage_of 'paths takes exactly one FILE')"$'\n' \
    -- paths --path-format 1

# A full standard output is exit 3, for the usage text as for a result.
if [[ -w /dev/full ]]; then
    for line in "format $work/doc.json" "paths $work/doc.json" "--help" "--version"; do
        read -ra words <<<"$line"
        "$cli" "${words[@]}" >/dev/full 2>"$work/err"
        [[ $?:$(cat "$work/err") == "3:Failed to write the output" ]]
        check "${words[0]} to a full disk" $?
    done
fi

# "-" is standard input, read whole and loaded as a file's text is: every command prints
# what it prints for the file, parse errors and the note on text after the first value
# included (stats names the file "-").
for f in filter.json bad.json lines.json; do
    for command in check format "format --compact" "paths --path-format 2" stats \
        "filter --types null,bool z"; do
        read -ra words <<<"$command"
        "$cli" "${words[@]}" "$work/$f" >"$work/file.out" 2>&1
        fileCode=$?
        "$cli" "${words[@]}" - <"$work/$f" >"$work/stdin.out" 2>&1
        stdinCode=$?
        [[ $fileCode == "$stdinCode" ]] &&
            cmp -s <(sed "s|^File: $work/$f\$|File: -|" "$work/file.out") "$work/stdin.out"
        check "$command - reads $f from standard input" $?
    done
done
stdin=$work/empty-array.json expect "stats names standard input -" 0 \
    "$(stats_of - '$' 1 0 1 0 0 0 0 0 0 0 0 1)"$'\n' "" -- stats -
expect "- with empty input" 2 "" $'Failed to read standard input\n' -- format -
stdin=$work expect "- that cannot be read" 2 "" $'Failed to read standard input\n' -- paths -
expect "filter TEXT - is text, not standard input" 0 $'Nodes: 0 of 11\n' "" \
    -- filter --search-for 1 - "$work/filter.json"
# A pipe gives its text in pieces, with no length known beforehand.
big=$(ls -S "${QN_CORPUS_DIR:-$(dirname "$0")/../data}"/real/*.json | head -n 1)
"$cli" format --compact "$big" >"$work/big.file"
cat "$big" | "$cli" format --compact - >"$work/big.pipe"
[[ -s $work/big.file ]] && cmp -s "$work/big.file" "$work/big.pipe"
check "a large document through a pipe" $?

# --output writes as the editor saves: into the file itself, through a temporary file, so
# the file keeps its permissions; nothing goes to standard output.
printf '{"b":[true]}' >"$work/inplace.json"
chmod 604 "$work/inplace.json"
expect "format -o in place" 0 "" "" -- format -o "$work/inplace.json" "$work/inplace.json"
[[ $(cat "$work/inplace.json"; printf x) == $'{\n\t"b": [\n\t\ttrue\n\t]\n}x' &&
    $(stat -c %a "$work/inplace.json") == 604 ]]
check "format -o in place writes the text and keeps the mode" $?
stdin=$work/doc.json expect "format --output from standard input" 0 "" "" \
    -- format --output "$work/new.json" --compact -
[[ $(cat "$work/new.json"; printf x) == '{"a":1,"b":[1,2],"c":{},"d":[],"e":"x/y","f":3.14}x' ]]
check "format --output writes a new file" $?
expect "format -o - is standard output" 0 $'[]\n' "" -- format -o - --compact "$work/empty-array.json"
# A file that cannot be written is exit 3 with the reason, and nothing changes on disk.
printf '[1]' >"$work/readonly.json"
chmod 444 "$work/readonly.json"
for target in "$work/missing/out.json" "$work/readonly.json"; do
    "$cli" format -o "$target" "$work/doc.json" >"$work/out" 2>"$work/err"
    [[ $? == 3 && ! -s $work/out && $(cat "$work/err") == "Could not write \"$target\": "?* &&
        ! -e $work/missing && $(cat "$work/readonly.json") == '[1]' ]]
    check "format -o $target fails, writing nothing" $?
done
expect "-o without FILE" 64 "" "$(usage_of '-o takes a FILE')"$'\n' -- format "$work/doc.json" -o
expect "--output empty" 64 "" "$(usage_of '--output takes a FILE')"$'\n' \
    -- format --output '' "$work/doc.json"
for line in "paths -o x" "check --output x"; do
    read -ra words <<<"$line"
    expect "${words[0]} refuses ${words[1]}" 64 "" "$(usage_of "unknown option ${words[1]}")"$'\n' \
        -- "${words[@]}" "$work/doc.json"
done

"$cli" --help | grep -q '^Usage: quillnode-cli' && passed=$((passed + 1)) || {
    failed=$((failed + 1)); echo "FAILED --help"; }

# The README's quillnode-cli section and --help name the same commands, options and exit
# codes.
readme=$(dirname "$0")/../../README.md
if [[ -f $readme ]]; then
    section=$(sed -n '/^## quillnode-cli$/,/^## [^q]/p' "$readme")
    usage=$("$cli" --help)
    for what in commands options exit-codes; do
        case $what in
        commands) inReadme='^    quillnode-cli [a-z]+' inUsage='^  [a-z]+ ' ;;
        options) inReadme='--[a-z][a-z-]*' inUsage=$inReadme ;;
        exit-codes) inReadme='^- [0-9]+:' inUsage='^  [0-9]+ ' ;;
        esac
        fromReadme=$(grep -oE -- "$inReadme" <<<"$section" | grep -oE -- '-*[a-z0-9-]+$|[0-9]+' |
            sort -u)
        fromUsage=$(grep -oE -- "$inUsage" <<<"$usage" | grep -oE -- '-*[a-z0-9-]+' | sort -u)
        [[ -n $fromReadme && $fromReadme == "$fromUsage" ]]
        check "README and --help list the same $what" $? ||
            diff <(echo "$fromReadme") <(echo "$fromUsage")
    done
fi

# The man page and the bash completion know every command, option and exit code of --help.
usage=$("$cli" --help)
usageCommands=$(grep -oE '^  [a-z]+ ' <<<"$usage" | tr -d ' ' | sort -u)
usageOptions=$(grep -oE -- '(^|[ ,])(--|-?-[a-z][a-z-]*)' <<<"$usage" | grep -oE -- '-[a-z-]+' |
    sort -u)
usageCodes=$(grep -oE '^  [0-9]+ ' <<<"$usage" | tr -d ' ')
data=$(dirname "$0")/../../data
manText=$(sed 's/\\-/-/g' "$data/man/quillnode-cli.1")
missing=$(
    for c in $usageCommands; do grep -qx "\.B $c" <<<"$manText" || echo "command $c"; done
    for o in $usageOptions; do
        grep -qE -- "(^|[^a-z-])$o([^a-z-]|\$)" <<<"$manText" || echo "option $o"
    done
    sed -n '/^\.SH EXIT STATUS/,/^\.SH/p' <<<"$manText" >"$work/codes"
    for n in $usageCodes; do grep -qx "\.B $n" "$work/codes" || echo "exit code $n"; done
)
[[ -n $usageCommands && -n $usageOptions && -z $missing ]]
check "the man page names what --help names" $? || echo "$missing"

# complete WORD...: what the completion offers for the last WORD, one a line, sorted.
complete_words() {
    (
        # shellcheck source=/dev/null
        source "$data/completion/quillnode-cli"
        COMP_WORDS=(quillnode-cli "$@")
        COMP_CWORD=$#
        _quillnode_cli
        printf '%s\n' "${COMPREPLY[@]}" | sort
    )
}
offered=$(
    complete_words ''
    for c in $usageCommands; do complete_words "$c" -; done
)
[[ $(grep -v -- '^-' <<<"$offered" | sort -u) == "$(printf '%s\n' $usageCommands help | sort)" &&
    $(grep -- '^-' <<<"$offered" | sort -u) == "$usageOptions" ]]
check "the completion offers the commands and options of --help" $? ||
    diff <(sort -u <<<"$offered") <(printf '%s\n' $usageCommands help $usageOptions | sort -u)
mkdir -p "$work/dir/sub"
: >"$work/dir/a.json"
for line in "filter --types string,nu|string,null string,numbers" "paths --path-format |0 1 2" \
    "stats --format 1 $work/dir/|$work/dir/a.json $work/dir/sub" \
    "format -o $work/dir/a|$work/dir/a.json" "check -- -|" "format --compact|--compact" \
    "check --path-format |"; do
    read -ra words <<<"${line%|*}"
    [[ $line == *" |"* ]] && words+=('')
    [[ $(complete_words "${words[@]}" | xargs) == "${line#*|}" ]]
    check "completion of '${line%|*}'" $?
done
"$cli" --version | grep -qE '^quillnode-cli [0-9]+\.[0-9]+\.[0-9]+$' && passed=$((passed + 1)) || {
    failed=$((failed + 1)); echo "FAILED --version"; }

# set and delete keep the file's style: the same document in the styles of common writers;
# a change differs from the file in its own lines only, no change in no byte at all (in a
# file: standard output adds a line break where the file has none).
styles=$work/styles
mkdir -p "$styles"
printf '{\n  "name": "Quill",\n  "e": {},\n  "n": [\n    1.10,\n    42\n  ],\n  "s": "caf\xc3\xa9"\n}' \
    >"$styles/stringify2.json"
printf '{\n    "name": "Quill",\n    "e": {},\n    "n": [\n        1.10,\n        42\n    ],\n    "s": "caf\xc3\xa9"\n}\n' \
    >"$styles/stringify4.json"
printf '{\n  "name": "Quill", \n  "e": {}, \n  "n": [\n    1.10, \n    42\n  ], \n  "s": "caf\\u00e9"\n}' \
    >"$styles/python.json"
printf '{\n\t"name": "Quill",\n\t"e": {\n\t},\n\t"n": [\n\t\t1.10,\n\t\t42\n\t],\n\t"s": "caf\xc3\xa9"\n}\n' \
    >"$styles/tabs.json"
printf '{"name":"Quill","e":{},"n":[1.10,42],"s":"caf\\u00E9"}' >"$styles/compact.json"
printf '{\r\n  "name": "Quill",\r\n  "e": {},\r\n  "n": [\r\n    1.10,\r\n    42\r\n  ],\r\n  "s": "caf\xc3\xa9"\r\n}\r\n' \
    >"$styles/crlf.json"
# The lines `diff` shows for deleting "e": one changed line in the compact file, both of
# its lines where the empty object takes two.
declare -A deletedLines=([compact]=2 [tabs]=2)
for f in "$styles"/*.json; do
    style=$(basename "$f" .json)
    "$cli" set -o "$work/same" '$.name' '"Quill"' "$f" && cmp -s "$f" "$work/same"
    check "set to the same value gives the $style file byte for byte" $?
    "$cli" set -o "$work/set" '$.name' '"Nib"' "$f" && sed 's/"Quill"/"Nib"/' "$f" | cmp -s - "$work/set"
    check "set a string in the $style file changes its line only" $?
    "$cli" set -o "$work/set" '$.n[1]' '3.50' "$f" && sed 's/42/3.50/' "$f" | cmp -s - "$work/set"
    check "set a number in the $style file changes its line only, in the text given" $?
    [[ $("$cli" get --compact '$.n' "$work/set") == '[1.10,3.50]' ]]
    check "set in the $style file reads back" $?
    "$cli" delete -o "$work/deleted" '$.e' "$f" &&
        [[ $(diff "$f" "$work/deleted" | grep -c '^[<>]') == "${deletedLines[$style]:-1}" ]] &&
        [[ $("$cli" format --compact "$work/deleted") == '{"name":"Quill","n":[1.10,42],"s":"café"}' ]]
    check "delete in the $style file removes its lines only and reads back" $?
done
# A file that mixes layouts at one depth: each container keeps its own, and an edit changes
# only its own lines.
mixed=$work/mixed.json
printf '{\n  "name": "x",\n  "list": [1, 2, 3],\n  "obj": {\n    "price": 10\n  },\n  "rows": [\n    { "id": 1 },\n    { "id": 2 }\n  ]\n}\n' \
    >"$mixed"
"$cli" set '$.name' '"x"' "$mixed" | cmp -s "$mixed" -
check "set to the same value gives the mixed file byte for byte" $?
"$cli" set '$.obj.price' '11' "$mixed" | cmp -s <(sed 's/10/11/' "$mixed") -
check "set a member of a broken object in the mixed file changes its line only" $?
"$cli" set '$.list' '[4,5]' "$mixed" | cmp -s <(sed 's/\[1, 2, 3\]/[4, 5]/' "$mixed") -
check "set an array on one line in the mixed file keeps it on one line" $?
"$cli" set '$.rows[1]' '{"id":3,"tags":[]}' "$mixed" |
    cmp -s <(sed 's/{ "id": 2 }/{ "id": 3, "tags": [] }/' "$mixed") -
check "set a record on one line in the mixed file keeps it on one line" $?
"$cli" delete '$.rows[0]' "$mixed" | cmp -s <(sed '/"id": 1/d' "$mixed") -
check "delete a record in the mixed file removes its line only" $?
cp "$styles/python.json" "$work/inplace.json"
expect "set -o FILE edits the file in place" 0 "" "" \
    -- set -o "$work/inplace.json" '$.s' '"th\u00e9"' "$work/inplace.json"
sed 's/caf\\u00e9/th\\u00e9/' "$styles/python.json" | cmp -s - "$work/inplace.json"
check "set -o FILE keeps the escapes of the file" $?
expect "set a missing member" 1 "" $'No member \'x\' in $.n[0] (it is a number)\n' \
    -- set -o "$work/inplace.json" '$.n[0].x' 1 "$work/inplace.json"
expect "set a value that is not JSON" 1 "" $'Could not parse the value as JSON.\nError at line 1, Pos 3: Unexpected token (Nib) encountered.\n' \
    -- set -o "$work/inplace.json" '$.s' 'Nib' "$work/inplace.json"
expect "set a value with a repeated name" 1 "" $'Could not parse the value as JSON.\nError at line 1, Pos 7: Duplicate object member: "a" (path $.a)\n' \
    -- set '$.s' '{"a":1,"a":2}' "$work/inplace.json"
expect "delete the top node" 1 "" $'Deleting root node is not allowed\n' -- delete '$' "$work/inplace.json"
printf '{"a":1} rest' >"$work/rest.json"
expect "no edit drops text after the first value" 1 "" \
    $'Text after the first JSON value, from line 1, is ignored.\nThe text goes on after its first JSON value, from line 1: delete would drop it. Nothing is written.\n' \
    -- delete -o "$work/rest.json" '$.a' "$work/rest.json"
[[ $(cat "$work/rest.json") == '{"a":1} rest' ]]
check "a refused edit leaves the file as it was" $?
printf '{"id": 1, "tags": ["a"]}\r\n{"id": 2, "tags": []}\r\n' >"$work/log.jsonl"
expect "set in JSON Lines keeps its records and style" 0 $'{"id": 1, "tags": ["a"]}\r\n{"id": 2, "tags": ["b", "c"]}\r\n' "" \
    -- set '$[1].tags' '["b", "c"]' "$work/log.jsonl"
expect "delete a record of JSON Lines" 0 $'{"id": 2, "tags": []}\r\n' "" -- delete '$[0]' "$work/log.jsonl"
expect "set the records of JSON Lines to an array" 0 $'1\r\n"x"\r\n' "" -- set '$' '[1, "x"]' "$work/log.jsonl"
expect "set the records of JSON Lines to one value" 0 $'{"v": 5}\r\n' "" -- set '$' '{"v": 5}' "$work/log.jsonl"
expect "set without VALUE" 64 "" "$(usage_of 'set takes exactly one PATH, one VALUE and one FILE')"$'\n' \
    -- set '$.a' "$work/doc.json"

# set adds what its PATH's last step names where the parent exists: a member at the end of
# an object, an item right after an array's last one, a record of JSON Lines.
printf '{\n  "a": {"b": 1},\n  "l": [1, 2]\n}\n' >"$work/add.json"
expect "set adds a member" 0 $'{\n  "a": {"b": 1, "new key": 1.1},\n  "l": [1, 2]\n}\n' "" \
    -- set '$.a["new key"]' 1.1 "$work/add.json"
expect "set adds a member to the top object" 0 $'{\n  "a": {"b": 1},\n  "l": [1, 2],\n  "z": [true]\n}\n' "" \
    -- set '$.z' '[true]' "$work/add.json"
expect "set adds an item at an array's end" 0 $'{\n  "a": {"b": 1},\n  "l": [1, 2, "x"]\n}\n' "" \
    -- set '$.l[2]' '"x"' "$work/add.json"
expect "set adds a record of JSON Lines" 0 $'{"id": 1, "tags": ["a"]}\r\n{"id": 2, "tags": []}\r\n{"id": 3}\r\n' "" \
    -- set '$[2]' '{"id": 3}' "$work/log.jsonl"
expect "set past an array's end" 1 "" $'No item [3] in $.l (it has 2 items)\n' \
    -- set '$.l[3]' 0 "$work/add.json"
expect "set under a missing member" 1 "" $'No member \'x\' in $\n' -- set '$.x.y' 0 "$work/add.json"
expect "set a member of an array" 1 "" $'No member \'k\' in $.l (it is an array)\n' \
    -- set '$.l.k' 0 "$work/add.json"
expect "set adds nothing for a value that is not JSON" 1 "" \
    $'Could not parse the value as JSON.\nError at line 1, Pos 1: Unexpected token (x) encountered.\n' \
    -- set '$.n' x "$work/add.json"

# Strings that are not UTF-8 are not JSON: check says where; the others keep the bytes.
printf '{"x":"caf\303Q",\n"y":"\351t\351"}' >"$work/latin.json"
expect "check refuses a text that is not UTF-8" 1 "" \
    $'Could not parse text as JSON.\nInvalid UTF-8 at line 1, pos 9: a string holds a byte that is not part of a UTF-8 character.\n' \
    -- check "$work/latin.json"
expect "format keeps bytes that are not UTF-8 and names the first" 0 \
    $'{"x":"caf\303Q","y":"\351t\351"}\n' \
    $'Invalid UTF-8 at line 1, pos 9: a string holds a byte that is not part of a UTF-8 character. Its bytes are kept as they are.\n' \
    -- format --compact "$work/latin.json"

# A UTF-8 byte order mark is read, kept by set and delete, and never written by format.
printf '\xef\xbb\xbf{"a":1}\n' >"$work/bom.json"
printf '\xef\xbb\xbf{"a":1}\r\n{"a":2}\r\n' >"$work/bom.jsonl"
expect "check reads a byte order mark" 0 "" "" -- check "$work/bom.json"
expect "set keeps the byte order mark" 0 $'\xef\xbb\xbf{"a":2}\n' "" -- set '$.a' 2 "$work/bom.json"
expect "format writes no byte order mark" 0 $'{"a":1}\n{"a":2}\n' "" -- format "$work/bom.jsonl"
expect "delete keeps the byte order mark of JSON Lines" 0 $'\xef\xbb\xbf{"a":2}\r\n' "" \
    -- delete '$[0]' "$work/bom.jsonl"

# Every real-world file comes back from its compact output unchanged. The files are part
# of the repository, so their absence is a fault, not a reason to skip.
corpus=${QN_CORPUS_DIR:-$(dirname "$0")/../data}
realFiles=("$corpus"/real/*.json)
if [[ ! -f ${realFiles[0]} ]]; then
    failed=$((failed + 1)); echo "FAILED no real-world files in $corpus/real"
fi
for f in "${realFiles[@]}"; do
    [[ -f $f ]] || continue
    "$cli" format --compact "$f" >"$work/c1.json" &&
        "$cli" format --compact "$work/c1.json" >"$work/c2.json" &&
        cmp -s "$work/c1.json" "$work/c2.json" && passed=$((passed + 1)) || {
        failed=$((failed + 1)); echo "FAILED round trip of $f"; }
done

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
