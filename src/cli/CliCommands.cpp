// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliCommands.h"

#include <optional>
#include <span>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "diagnostics/Log.h"
#include "editor/FormJsonEditor.h"
#include "editor/NodeTexts.h"
#include "json/JsonReader.h"
#include "platform/RecordingPorts.h"
#include "settings/Settings.h"

namespace qn {
namespace {

constexpr std::string_view kUsage =
    "Usage: quillnode-cli COMMAND [OPTIONS] FILE\n"
    "\n"
    "Reads a JSON file the way the Quillnode editor opens it.\n"
    "\n"
    "Commands:\n"
    "  check FILE                  parse FILE; print the reader's message if it is not JSON\n"
    "  format [--compact] FILE     print the JSON text the editor saves for FILE after a\n"
    "                              tree edit: TAB-indented, or without white space\n"
    "  paths [--format N] FILE     print every node, in document order: its path, a TAB,\n"
    "                              its type, a TAB and its value (backslash, LF, CR and\n"
    "                              TAB written as \\\\, \\n, \\r and \\t); path notation N:\n"
    "                              0 JSONPath dot (default), 1 JSONPath bracket,\n"
    "                              2 JsonCpp expression\n"
    "\n"
    "Options:\n"
    "  --help                      show this text and exit\n"
    "  --version                   show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 the text is not JSON, 2 the file cannot be read,\n"
    "3 the output cannot be written, 4 out of memory, 64 wrong usage.\n";

int exitCode(CliExit code) { return static_cast<int>(code); }

int usageError(std::ostream& err, std::string_view problem) {
    err << "quillnode-cli: " << problem << "\nTry 'quillnode-cli --help'.\n";
    return exitCode(CliExit::Usage);
}

/// The command line of one command: its options and its one FILE.
struct CommandLine {
    bool compact = false;
    int pathFormat = 0;
    std::string file;
};

/// Reads `args` into `line`, taking the options the command allows; on a fault returns
/// the usage exit code after reporting it.
std::optional<int> parseCommandLine(std::string_view command, std::span<const std::string_view> args,
                                    bool allowCompact, bool allowFormat, CommandLine& line,
                                    std::ostream& err) {
    std::vector<std::string_view> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (allowCompact && arg == "--compact") {
            line.compact = true;
        } else if (allowFormat && arg == "--format") {
            const std::string_view value = i + 1 < args.size() ? args[++i] : std::string_view();
            if (value != "0" && value != "1" && value != "2") {
                return usageError(err, "--format takes 0, 1 or 2");
            }
            line.pathFormat = value[0] - '0';
        } else if (arg.starts_with("--")) {
            return usageError(err, "unknown option " + std::string(arg));
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 1) {
        return usageError(err, std::string(command) + " takes exactly one FILE");
    }
    line.file = std::string(files[0]);
    return std::nullopt;
}

/// Keeps log lines off standard error while a command runs.
class LogSilencer {
public:
    LogSilencer() {
        TLogger::Instance().SetLineHandler([](const std::string&, bool& handled) {
            handled = true;
        });
    }
    ~LogSilencer() { TLogger::Instance().SetLineHandler({}); }
    LogSilencer(const LogSilencer&) = delete;
    LogSilencer& operator=(const LogSilencer&) = delete;
};

/// A document view run without a window: the recording ports stand in for the dialogs
/// and the text view, and the settings are the defaults.
class HeadlessDocument {
public:
    HeadlessDocument() : m_editor(m_ports.Ports(), m_settings) {}

    TAppSettings& settings() { return m_settings; }
    TfrmJsonEditor& editor() { return m_editor; }

    /// Loads `path` as the editor opens a file. A failure is reported on `err` with the
    /// text the editor showed; returns the exit code.
    int load(const std::string& path, std::ostream& err) {
        const bool read = m_editor.LoadFile(path) == 0;
        if (read && m_ports.dialogs.shown.empty()) {
            return exitCode(CliExit::Ok);
        }
        if (!m_ports.dialogs.shown.empty()) {
            err << m_ports.dialogs.shown.back().text << '\n';
        }
        return exitCode(read ? CliExit::ParseFailed : CliExit::ReadFailed);
    }

private:
    LogSilencer m_silencer;
    RecordingEditorPorts m_ports;
    TAppSettings m_settings;
    TfrmJsonEditor m_editor;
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

int runCheck(std::span<const std::string_view> args, std::ostream& err) {
    CommandLine line;
    if (const auto fault = parseCommandLine("check", args, false, false, line, err)) {
        return *fault;
    }
    HeadlessDocument document;
    return document.load(line.file, err);
}

int runFormat(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    CommandLine line;
    if (const auto fault = parseCommandLine("format", args, true, false, line, err)) {
        return *fault;
    }
    HeadlessDocument document;
    if (const int code = document.load(line.file, err); code != 0) {
        return code;
    }
    document.settings().json.generateFormatted = !line.compact;
    TfrmJsonEditor& editor = document.editor();
    const std::string text = editor.GetNodeJsonText(editor.tree.GetFirst());
    return writeOut(out, text, err);
}

/// A value text on one line: backslash, LF, CR and TAB escaped.
void appendEscapedValue(std::string_view value, std::string& out) {
    for (const char c : value) {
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
        default:
            out += c;
        }
    }
}

int runPaths(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    CommandLine line;
    if (const auto fault = parseCommandLine("paths", args, false, true, line, err)) {
        return *fault;
    }
    HeadlessDocument document;
    if (const int code = document.load(line.file, err); code != 0) {
        return code;
    }
    document.settings().json.jsonPathFormat = line.pathFormat;
    TfrmJsonEditor& editor = document.editor();
    std::string text;
    std::string value;
    for (TNode node = editor.tree.GetFirst(); node != kNoNode; node = editor.tree.GetNext(node)) {
        const TTreeData& data = editor.tree.Data(node);
        text += editor.GetNodePath(node);
        text += '\t';
        text += NodeTypeText(data);
        text += '\t';
        value.clear();
        AppendNodeValueText(data, value);
        appendEscapedValue(value, text);
        text += '\n';
    }
    return writeOut(out, text, err);
}

} // namespace

int RunCli(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        return usageError(err, "no command given");
    }
    const std::string_view command = args[0];
    const auto rest = args.subspan(1);
    if (command == "--help" || command == "-h" || command == "help") {
        out << kUsage;
        return exitCode(CliExit::Ok);
    }
    if (command == "--version") {
        out << "quillnode-cli " << QN_VERSION << '\n';
        return exitCode(CliExit::Ok);
    }
    try {
        if (command == "check") {
            return runCheck(rest, err);
        }
        if (command == "format") {
            return runFormat(rest, out, err);
        }
        if (command == "paths") {
            return runPaths(rest, out, err);
        }
    } catch (const std::bad_alloc&) {
        err << "Out of memory\n";
        return exitCode(CliExit::OutOfMemory);
    } catch (const EJSON& e) {
        err << "Failed to generate JSON. \n" << e.what() << '\n';
        return exitCode(CliExit::ParseFailed);
    }
    return usageError(err, "unknown command " + std::string(command));
}

} // namespace qn
