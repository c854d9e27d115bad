// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliCommands.h"

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <unistd.h>

#include "diagnostics/Log.h"
#include "editor/DocumentEdits.h"
#include "editor/EditorErrors.h"
#include "editor/JsonDocument.h"
#include "editor/NodePaths.h"
#include "editor/NodeTexts.h"
#include "editor/TreeQueries.h"
#include "platform/FileBytes.h"
#include "json/JsonErrors.h"
#include "json/JsonReader.h"
#include "json/JsonWriter.h"

namespace qn {
namespace {

constexpr std::string_view kUsage =
    "Usage: quillnode-cli COMMAND [OPTIONS] OPERANDS\n"
    "       quillnode-cli --help | --version\n"
    "\n"
    "Reads a JSON file the way the Quillnode editor opens it; a FILE of - reads standard\n"
    "input. Options may come before or after the operands. A FILE named *.jsonl or\n"
    "*.ndjson, or one whose values each start on a new line, is read as JSON Lines: its\n"
    "records are the items of the top node, paths $[0], $[1] ...\n"
    "\n"
    "Commands:\n"
    "  check FILE                  parse FILE; print the reader's message if it is not JSON\n"
    "                              (a string with bytes that are not UTF-8 is not JSON)\n"
    "  format [--compact | --lines] [--output OUT] FILE\n"
    "                              print the JSON text the editor saves for FILE after a\n"
    "                              tree edit: TAB-indented, or without white space; JSON\n"
    "                              Lines as one compact record per line\n"
    "  paths [--path-format N] FILE\n"
    "                              print every node, in document order: its path, a TAB,\n"
    "                              its type, a TAB and its value\n"
    "  stats [--path-format N] FILE\n"
    "                              print the node statistics of the whole document, as\n"
    "                              the editor's statistics window shows them\n"
    "  filter [FILTER OPTIONS] [--path-format N] TEXT FILE\n"
    "                              filter the tree by TEXT as the editor's filter panel\n"
    "                              does; print the node count line, then the path of\n"
    "                              every node still shown, in document order\n"
    "  get [--compact] [--path-format N] PATH FILE\n"
    "                              print the node at PATH as JSON text, laid out as\n"
    "                              format does; PATH in any of the three notations,\n"
    "                              as the editor's Go to path takes it\n"
    "  set [--output OUT] PATH VALUE FILE\n"
    "                              replace the node at PATH by VALUE, a JSON text, and\n"
    "                              print the document in FILE's own style (layout, line\n"
    "                              ends, escapes, the texts of the other numbers); where\n"
    "                              only PATH's last step is missing, add VALUE there: a\n"
    "                              new member, or an item at an array's end ($.a[N] for\n"
    "                              an array of N items)\n"
    "  delete [--output OUT] PATH FILE\n"
    "                              remove the node at PATH; printed as set prints\n"
    "\n"
    "Text printed on standard output ends with a line break.\n"
    "In paths and values, backslash, LF, CR, TAB and NUL are written as \\\\, \\n, \\r,\n"
    "\\t and \\0, so that every node takes one line and every column one field.\n"
    "\n"
    "Options:\n"
    "  --compact                   (format, get) no white space in the JSON text\n"
    "  --lines                     (format) write JSON Lines: the items of a top-level\n"
    "                              array (or the records of JSON Lines) one per line,\n"
    "                              any other value as one line\n"
    "  --output OUT, -o OUT        (format, set, delete) write the text to the file OUT\n"
    "                              instead of standard output, replacing it safely as\n"
    "                              the editor saves (OUT may be FILE itself: the file\n"
    "                              is changed in place); - is standard output\n"
    "  --path-format N             (paths, stats, filter, get) path notation N: 0 JSONPath\n"
    "                              dot (default), 1 JSONPath bracket, 2 JsonCpp\n"
    "                              expression; get writes the messages in it\n"
    "  --format N                  alias of --path-format N\n"
    "  --                          ends the options (for an operand that starts with --)\n"
    "  --help, -h, help            show this text and exit\n"
    "  --version                   show the version and exit\n"
    "\n"
    "Filter options:\n"
    "  --case-sensitive            letter case counts in names and string values\n"
    "  --whole-text                a name or string must equal TEXT, not just contain it\n"
    "  --search-for N              0 node names and values (default), 1 node names only,\n"
    "                              2 node values only\n"
    "  --types LIST                node kinds that may match by value, comma-separated:\n"
    "                              string,numbers,bool,object,array,null (default: all)\n"
    "A value matches TEXT by its kind: a string contains TEXT (equals it with\n"
    "--whole-text); a number lies within 0.001 of TEXT read as a number; a Boolean\n"
    "matches only when TEXT is true or false, in any letter case, and names its value;\n"
    "objects, arrays and null match only an empty TEXT, which matches every value of a\n"
    "kind in LIST. A name is tested as a string is.\n"
    "\n"
    "Exit status:\n"
    "  0   done\n"
    "  1   the text is not JSON, or no JSON text could be generated from it; or (get,\n"
    "      set, delete) PATH is malformed or names no node (set: nor a place for a\n"
    "      new one); or (set) VALUE is not JSON;\n"
    "      or (delete) PATH is the top node. Nothing is written then\n"
    "  2   the file cannot be read: missing, empty, a folder, unreadable, or too large\n"
    "      to hold in memory; or standard input cannot be read, or is empty\n"
    "  3   the output cannot be written: standard output, or the --output file\n"
    "  4   out of memory while loading or working on the document, or more nodes than\n"
    "      the tree can hold\n"
    "  64  wrong usage: unknown command or option, bad option value, wrong operands\n"
    "  70  internal error\n";

/// The path notation option and its alias, both accepted by every command that prints paths
/// (scripts written for `paths` use the short one).
constexpr std::string_view kPathFormatOption = "--path-format";
constexpr std::string_view kPathFormatAlias = "--format";
/// The FILE operand, and the --output value, that stand for standard input and output.
constexpr std::string_view kStandardStream = "-";

int exitCode(CliExit code) {
    return static_cast<int>(code);
}

int usageError(std::ostream& err, std::string_view problem) {
    err << "quillnode-cli: " << problem << "\nTry 'quillnode-cli --help'.\n";
    return exitCode(CliExit::Usage);
}

/// What a command accepts besides its operands.
struct CommandSyntax {
    std::string_view name;
    /// How the operands are named in the usage error, e.g. "exactly one FILE".
    std::string_view operandsText = "exactly one FILE";
    std::size_t operandCount = 1;
    bool compact = false;       // --compact
    bool lines = false;         // --lines
    bool output = false;        // --output FILE, or -o FILE
    bool pathFormat = false;    // --path-format N, or its alias --format N
    bool filterOptions = false; // --case-sensitive, --whole-text, --search-for N, --types LIST
};

/// The command line of one command: its options and its operands (the last is FILE).
struct CommandLine {
    bool compact = false;
    bool lines = false;
    std::string output; // empty: standard output
    int pathFormat = 0;
    TFilterControls filter;
    std::vector<std::string> operands;
    [[nodiscard]] const std::string& file() const { return operands.back(); }
};

/// 0, 1 or 2 from "0", "1" or "2".
std::optional<int> readChoice(std::string_view value) {
    if (value.size() == 1 && value[0] >= '0' && value[0] <= '2') {
        return value[0] - '0';
    }
    return std::nullopt;
}

/// Ticks the type boxes named in `list` and unticks the others; false for an unknown name.
bool readTypes(std::string_view list, TFilterControls& controls, std::string& unknown) {
    bool* const boxes[] = {&controls.chbFilterString, &controls.chbFilterNumbers,
                           &controls.chbFilterBool,   &controls.chbFilterObject,
                           &controls.chbFilterArray,  &controls.chbFilterNull};
    constexpr std::string_view kNames[] = {"string", "numbers", "bool", "object", "array", "null"};
    for (bool* box : boxes) {
        *box = false;
    }
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        bool known = false;
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            if (name == kNames[i]) {
                *boxes[i] = known = true;
            }
        }
        if (!known) {
            unknown = std::string(name);
            return false;
        }
    }
    return true;
}

/// Reads `args` into `line`, taking the options `syntax` allows; on a fault returns the
/// usage exit code after reporting it.
std::optional<int> parseCommandLine(const CommandSyntax& syntax,
                                    std::span<const std::string_view> args, CommandLine& line,
                                    std::ostream& err) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        auto value = [&] { return i + 1 < args.size() ? args[++i] : std::string_view(); };
        if (optionsEnded || (!arg.starts_with("--") && arg != "-o")) {
            line.operands.emplace_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (syntax.compact && arg == "--compact") {
            line.compact = true;
        } else if (syntax.lines && arg == "--lines") {
            line.lines = true;
        } else if (syntax.output && (arg == "--output" || arg == "-o")) {
            const std::string_view file = value();
            if (file.empty()) {
                return usageError(err, std::string(arg) + " takes a FILE");
            }
            line.output = file == kStandardStream ? std::string() : std::string(file);
        } else if (syntax.pathFormat && (arg == kPathFormatOption || arg == kPathFormatAlias)) {
            const std::optional<int> choice = readChoice(value());
            if (!choice) {
                return usageError(err, std::string(arg) + " takes 0, 1 or 2");
            }
            line.pathFormat = *choice;
        } else if (syntax.filterOptions && arg == "--case-sensitive") {
            line.filter.chbFilterCaseSensitive = true;
        } else if (syntax.filterOptions && arg == "--whole-text") {
            line.filter.chbFilterWholeText = true;
        } else if (syntax.filterOptions && arg == "--search-for") {
            const std::optional<int> choice = readChoice(value());
            if (!choice) {
                return usageError(err, "--search-for takes 0, 1 or 2");
            }
            line.filter.cbFilterSearchFor = *choice;
        } else if (syntax.filterOptions && arg == "--types") {
            if (i + 1 == args.size()) {
                return usageError(err, "--types takes a list of node types");
            }
            std::string unknown;
            if (!readTypes(value(), line.filter, unknown)) {
                return usageError(err, "unknown node type '" + unknown +
                                           "' in --types (string, numbers, bool, object, "
                                           "array, null)");
            }
        } else {
            return usageError(err, "unknown option " + std::string(arg));
        }
    }
    if (line.operands.size() != syntax.operandCount) {
        return usageError(err,
                          std::string(syntax.name) + " takes " + std::string(syntax.operandsText));
    }
    return std::nullopt;
}

/// A document read without a window: its nodes, made as the editor makes them.
class CliDocument {
public:
    const TTreeControl& tree() const { return m_document.Tree(); }
    JsonDocument& document() { return m_document; }
    /// The line where text the reader ignored begins, if any.
    [[nodiscard]] std::optional<std::int64_t> restLine() const { return m_restLine; }
    /// The reader's words for the first byte that is not UTF-8, if any.
    [[nodiscard]] const std::string& invalidUtf8() const { return m_invalidUtf8; }
    const std::string& fileName() const { return m_document.FileName(); }

    /// Reads `path` as the editor opens a file, or for "-" the text of standard input. A
    /// failure is reported on `err` with the text the editor shows; returns the exit code.
    int load(const std::string& path, std::ostream& err) {
        std::string text;
        if (path == kStandardStream) {
            if (!readStandardInput(text) || text.empty()) {
                err << "Failed to read standard input\n";
                return exitCode(CliExit::ReadFailed);
            }
        } else if (!ReadFileBytes(path, text) && !IsEmptyJsonLinesFile(path)) {
            std::error_code error;
            err << ReadFailureText(path, !std::filesystem::exists(path, error) && !error) << '\n';
            return exitCode(CliExit::ReadFailed);
        }
        m_document.SetFileName(path, path != kStandardStream);
        TTextAfterValue after;
        std::string message;
        bool parsed = false;
        const std::size_t length = text.size();
        try {
            // Read bytes are done with: their memory goes while the rest is read.
            parsed = m_document.ReadNodes(
                text, [&text](std::size_t read) { ReleaseTextPrefix(text, read); }, after);
        } catch (const EParserError& e) {
            message = e.what();
        } catch (const EJSON& e) {
            message = e.what();
        }
        if (!parsed) {
            err << ParseFailureText(message) << '\n';
            return exitCode(CliExit::ParseFailed);
        }
        if (after.invalidUtf8Line != 0) {
            m_invalidUtf8 = InvalidUtf8Text(after.invalidUtf8Line, after.invalidUtf8Pos);
        }
        if (after.offset < length) {
            // The reader's leniency, as in the editor, but never unsaid.
            err << "Text after the first JSON value, from line " << after.line << ", is ignored.\n";
            m_restLine = after.line;
        }
        return exitCode(CliExit::Ok);
    }

private:
    /// Reads standard input to its end: a pipe tells no length beforehand.
    static bool readStandardInput(std::string& text) {
        std::string buffer(std::size_t{1} << 16, '\0');
        for (;;) {
            const ssize_t count = ::read(STDIN_FILENO, buffer.data(), buffer.size());
            if (count > 0) {
                text.append(buffer.data(), static_cast<std::size_t>(count));
            } else if (count == 0) {
                return true;
            } else if (errno != EINTR) {
                return false;
            }
        }
    }

    LogSilencer m_silencer;
    JsonDocument m_document;
    std::optional<std::int64_t> m_restLine;
    std::string m_invalidUtf8;
};

/// Standard output as the commands write a text to it: piece by piece, then a line break
/// unless the text ends with one, so that the shell's prompt starts a line of its own.
class StandardOutput {
public:
    explicit StandardOutput(std::ostream& out) noexcept : m_out(out) {}
    void Write(std::string_view piece) {
        if (!piece.empty()) {
            m_out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            m_last = piece.back();
        }
    }
    /// Ends the last line; an empty text stays empty.
    void EndLine() {
        if (m_last != '\0' && m_last != '\n') {
            Write("\n");
        }
    }

private:
    std::ostream& m_out;
    char m_last = '\0';
};

int writeOut(std::ostream& out, std::string_view text, std::ostream& err) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) {
        err << "Failed to write the output\n";
        return exitCode(CliExit::WriteFailed);
    }
    return exitCode(CliExit::Ok);
}

/// Writes the document's text in `style` to standard output or, with --output, through the
/// safe replace of that file, as it is generated: a huge document's text never stands
/// whole in memory.
int writeDocument(const TTreeControl& tree, TNode linesNode, const TJsonTextStyle& style,
                  const CommandLine& line, std::ostream& out, std::ostream& err) {
    const auto produce = [&](const TContentSink& sink) {
        std::string buffer;
        JsonTextStream stream(style, buffer, sink);
        WriteDocumentJsonText(tree, linesNode, stream, line.pathFormat);
        stream.Finish();
    };
    if (line.output.empty()) {
        StandardOutput output(out);
        produce([&output](std::string_view piece) { output.Write(piece); });
        output.EndLine();
        return writeOut(out, {}, err);
    }
    // As the editor saves: the file is only replaced once the whole text is written, so
    // writing a file into itself never loses it.
    try {
        (void)ReplaceFileContent(line.output, produce);
    } catch (const EJSON&) {
        throw; // the document's fault, not the file's
    } catch (const std::runtime_error& e) {
        err << e.what() << '\n';
        return exitCode(CliExit::WriteFailed);
    }
    return exitCode(CliExit::Ok);
}

/// Parses the command line and loads its file with the path notation it names: 0, or the
/// exit code the command returns. Bytes that are not UTF-8 are kept, as the editor keeps
/// them, and named once.
int openDocument(const CommandSyntax& syntax, std::span<const std::string_view> args,
                 CommandLine& line, CliDocument& document, std::ostream& err) {
    if (const auto fault = parseCommandLine(syntax, args, line, err)) {
        return *fault;
    }
    if (const int code = document.load(line.file(), err); code != 0) {
        return code;
    }
    if (!document.invalidUtf8().empty() && syntax.name != "check") {
        err << document.invalidUtf8() << " Its bytes are kept as they are.\n";
    }
    return 0;
}

int runCheck(std::span<const std::string_view> args, std::ostream& err) {
    CommandLine line;
    CliDocument document;
    if (const int code = openDocument({.name = "check"}, args, line, document, err); code != 0) {
        return code;
    }
    // A JSON text is UTF-8: the editor opens such a file, but it is not JSON.
    if (!document.invalidUtf8().empty()) {
        err << ParseFailureText(document.invalidUtf8()) << '\n';
        return exitCode(CliExit::ParseFailed);
    }
    return exitCode(CliExit::Ok);
}

int runFormat(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    CommandLine line;
    CliDocument document;
    if (const int code =
            openDocument({.name = "format", .compact = true, .lines = true, .output = true}, args,
                         line, document, err);
        code != 0) {
        return code;
    }
    if (line.compact && line.lines) {
        return usageError(err, "format takes --compact or --lines, not both");
    }
    const TTreeControl& tree = document.tree();
    const TNode top = tree.GetFirst();
    const bool lines = line.lines || document.document().JsonLines();
    TJsonTextStyle style = ProgramTextStyle(!line.compact && !lines);
    style.sourceNumbers = true; // as a save writes the numbers nobody changed
    if (lines) {
        style.finalLineEnd = true; // every record ends its line
    }
    // The items of an array one per line; any other value is one record.
    const TNode linesNode =
        lines && top != kNoNode && tree.Type(top) == JsonType::Array ? top : kNoNode;
    return writeDocument(tree, linesNode, style, line, out, err);
}

/// Opens the document of an editing command and finds the node its PATH names: the match,
/// or the exit code after the message. With `mayAdd`, a path whose last step alone names
/// nothing, where a new child could be, is a match too. A text that goes on after its
/// first value is not edited: writing the document back would drop the rest.
std::variant<TNodePathMatch, int> openForEdit(const CommandSyntax& syntax,
                                              std::span<const std::string_view> args,
                                              CommandLine& line, CliDocument& document,
                                              std::ostream& err, bool mayAdd = false) {
    if (const int code = openDocument(syntax, args, line, document, err); code != 0) {
        return code;
    }
    if (const auto rest = document.restLine()) {
        err << "The text goes on after its first JSON value, from line " << *rest << ": "
            << syntax.name << " would drop it. Nothing is written.\n";
        return exitCode(CliExit::ParseFailed);
    }
    TNodePathMatch match = FindNodeByPath(document.tree(), line.operands[0], 0);
    if (match.node == kNoNode && !(mayAdd && match.newChildParent != kNoNode)) {
        err << match.error << '\n';
        return exitCode(CliExit::ParseFailed);
    }
    return match;
}

int runSet(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    CommandLine line;
    const CommandSyntax syntax{.name = "set",
                               .operandsText = "exactly one PATH, one VALUE and one FILE",
                               .operandCount = 3,
                               .output = true};
    CliDocument document;
    const auto opened = openForEdit(syntax, args, line, document, err, true);
    if (const int* code = std::get_if<int>(&opened)) {
        return *code;
    }
    JsonDocument& content = document.document();
    const auto& match = std::get<TNodePathMatch>(opened);
    try {
        DocumentStep step(content, "Set value");
        if (match.node != kNoNode) {
            (void)ReplaceNodeWithJson(content, match.node, line.operands[1]);
        } else {
            (void)AddNodeWithJson(content, match.newChildParent, match.newMemberName,
                                  line.operands[1]);
        }
        step.Commit();
    } catch (const EParserError& e) {
        err << ValueParseFailureText(e.what()) << '\n';
        return exitCode(CliExit::ParseFailed);
    } catch (const EJSON& e) {
        err << ValueParseFailureText(e.what()) << '\n';
        return exitCode(CliExit::ParseFailed);
    }
    return writeDocument(content.Tree(), content.LinesNode(), *content.TextStyle(), line, out, err);
}

int runDelete(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    CommandLine line;
    const CommandSyntax syntax{.name = "delete",
                               .operandsText = "exactly one PATH and one FILE",
                               .operandCount = 2,
                               .output = true};
    CliDocument document;
    const auto opened = openForEdit(syntax, args, line, document, err);
    if (const int* code = std::get_if<int>(&opened)) {
        return *code;
    }
    JsonDocument& content = document.document();
    const TNode node = std::get<TNodePathMatch>(opened).node;
    if (content.Tree().Parent(node) == content.Tree().RootNode()) {
        err << "Deleting root node is not allowed\n";
        return exitCode(CliExit::ParseFailed);
    }
    DocumentStep step(content, "Delete node");
    content.Remove(node, node);
    step.Commit();
    return writeDocument(content.Tree(), content.LinesNode(), *content.TextStyle(), line, out, err);
}

/// A path or value text as one column of one line: backslash, LF, CR, TAB and NUL escaped.
void appendEscaped(std::string_view text, std::string& out) {
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            out += c;
        }
    }
}

int runPaths(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    CommandLine line;
    CliDocument document;
    if (const int code =
            openDocument({.name = "paths", .pathFormat = true}, args, line, document, err);
        code != 0) {
        return code;
    }
    const TTreeControl& tree = document.tree();
    std::string text;
    std::string value;
    for (TNode node = tree.GetFirst(); node != kNoNode; node = tree.GetNext(node)) {
        const TNodeView data = tree.Data(node);
        appendEscaped(NodePathText(tree, node, line.pathFormat), text);
        text += '\t';
        text += NodeTypeText(data);
        text += '\t';
        value.clear();
        AppendNodeValueText(data, value);
        appendEscaped(value, text);
        text += '\n';
    }
    return writeOut(out, text, err);
}

int runStats(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    CommandLine line;
    CliDocument document;
    if (const int code =
            openDocument({.name = "stats", .pathFormat = true}, args, line, document, err);
        code != 0) {
        return code;
    }
    const TTreeControl& tree = document.tree();
    std::string text =
        NodeStatisticsText(tree, tree.GetFirst(), document.fileName(), line.pathFormat);
    text += '\n';
    return writeOut(out, text, err);
}

int runFilter(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    CommandLine line;
    const CommandSyntax syntax{.name = "filter",
                               .operandsText = "exactly one TEXT and one FILE",
                               .operandCount = 2,
                               .pathFormat = true,
                               .filterOptions = true};
    CliDocument document;
    if (const int code = openDocument(syntax, args, line, document, err); code != 0) {
        return code;
    }
    line.filter.edFilter = line.operands[0];
    const TJsonEditorFilter filter = FilterFromControls(line.filter);
    const TTreeControl& tree = document.tree();
    // The nodes the Tree page shows under the filter, under the node count it shows.
    std::string paths;
    int shown = 0;
    for (TNode node = tree.GetFirst(); node != kNoNode; node = tree.GetNext(node)) {
        if (!filter.active || !FilterRejectsNode(tree, filter, node)) {
            ++shown;
            appendEscaped(NodePathText(tree, node, line.pathFormat), paths);
            paths += '\n';
        }
    }
    std::string text = "Nodes: ";
    if (filter.active) {
        text += std::to_string(shown) + " of ";
    }
    text += std::to_string(tree.TotalCount()) + '\n';
    text += paths;
    return writeOut(out, text, err);
}

int runGet(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    CommandLine line;
    const CommandSyntax syntax{.name = "get",
                               .operandsText = "exactly one PATH and one FILE",
                               .operandCount = 2,
                               .compact = true,
                               .pathFormat = true};
    CliDocument document;
    if (const int code = openDocument(syntax, args, line, document, err); code != 0) {
        return code;
    }
    const TTreeControl& tree = document.tree();
    const TNodePathMatch match = FindNodeByPath(tree, line.operands[0], line.pathFormat);
    if (match.node == kNoNode) {
        err << match.error << '\n';
        return exitCode(CliExit::ParseFailed);
    }
    // Written as it is generated, as format does: a subtree may be most of a huge document.
    std::string buffer;
    StandardOutput output(out);
    TJsonTextStyle style = ProgramTextStyle(!line.compact);
    style.sourceNumbers = true;
    JsonTextStream stream(style, buffer,
                          [&output](std::string_view piece) { output.Write(piece); });
    WriteNodeJsonText(tree, match.node, stream, line.pathFormat);
    stream.Finish();
    output.EndLine();
    return writeOut(out, {}, err);
}

} // namespace

int RunCli(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    try {
        if (args.empty()) {
            return usageError(err, "no command given");
        }
        const std::string_view command = args[0];
        const auto rest = args.subspan(1);
        if (command == "--help" || command == "-h" || command == "help") {
            return writeOut(out, kUsage, err);
        }
        if (command == "--version") {
            return writeOut(out, std::string("quillnode-cli ") + QN_VERSION + '\n', err);
        }
        if (command == "check") {
            return runCheck(rest, err);
        }
        if (command == "format") {
            return runFormat(rest, out, err);
        }
        if (command == "paths") {
            return runPaths(rest, out, err);
        }
        if (command == "stats") {
            return runStats(rest, out, err);
        }
        if (command == "filter") {
            return runFilter(rest, out, err);
        }
        if (command == "get") {
            return runGet(rest, out, err);
        }
        if (command == "set") {
            return runSet(rest, out, err);
        }
        if (command == "delete") {
            return runDelete(rest, out, err);
        }
        return usageError(err, "unknown command " + std::string(command));
    } catch (const std::bad_alloc&) {
        err << "Out of memory\n";
        return exitCode(CliExit::OutOfMemory);
    } catch (const std::length_error& e) { // a tree or a text past its largest size
        err << "The document is too large: " << e.what() << '\n';
        return exitCode(CliExit::OutOfMemory);
    } catch (const EJSON& e) {
        err << "Failed to generate JSON. \n" << e.what() << '\n';
        return exitCode(CliExit::ParseFailed);
    } catch (const std::exception& e) {
        err << "Internal error: " << e.what() << '\n';
        return exitCode(CliExit::Internal);
    } catch (...) {
        err << "Internal error\n";
        return exitCode(CliExit::Internal);
    }
}

} // namespace qn
