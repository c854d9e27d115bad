// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliCommands.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "json/JsonReader.h"
#include "json/JsonWriter.h"
#include "json/TJSONData.h"

namespace qn {
namespace {

constexpr std::string_view kUsage =
    "Usage: quillnode-cli COMMAND [OPTIONS] FILE\n"
    "\n"
    "Reads a JSON file the way the Quillnode editor opens it.\n"
    "\n"
    "Commands:\n"
    "  check FILE                parse FILE; print the reader's message if it is not JSON\n"
    "  format [--compact] FILE   print the JSON text the editor writes for FILE:\n"
    "                            TAB-indented, or without white space with --compact\n"
    "\n"
    "Options:\n"
    "  --help                    show this text and exit\n"
    "  --version                 show the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 the text is not JSON, 2 the file cannot be read,\n"
    "3 the output cannot be written, 4 out of memory, 64 wrong usage.\n";

int exitCode(CliExit code) { return static_cast<int>(code); }

int usageError(std::ostream& err, std::string_view problem) {
    err << "quillnode-cli: " << problem << "\nTry 'quillnode-cli --help'.\n";
    return exitCode(CliExit::Usage);
}

/// Reads the whole file as the editor does: a missing or empty file, one that cannot be
/// opened, or one that delivers fewer bytes than its size, is a failure.
bool readFileToString(const std::string& path, std::string& text) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size == 0) {
        return false;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file) {
        return false;
    }
    try {
        text.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return std::fread(text.data(), 1, text.size(), file.get()) == text.size();
}

/// Reads and parses FILE; on failure reports it on `err` and returns the exit code.
int loadDocument(const std::string& path, std::unique_ptr<TJSONData>& root, std::ostream& err) {
    std::string text;
    if (!readFileToString(path, text)) {
        err << "Failed to read " << path << '\n';
        return exitCode(CliExit::ReadFailed);
    }
    RegisterValueClass(JsonValueSlot::Float, &TJSONFloatNumberCustom::ClassType());
    std::string message;
    try {
        root = ParseJson(text);
    } catch (const EParserError& e) {
        message = e.what();
    } catch (const EJSON& e) {
        message = e.what();
    }
    if (!root) {
        err << "Could not parse text as JSON.\n" << message << '\n';
        return exitCode(CliExit::ParseFailed);
    }
    return exitCode(CliExit::Ok);
}

int runCheck(std::span<const std::string_view> args, std::ostream& err) {
    if (args.size() != 1) {
        return usageError(err, "check takes exactly one FILE");
    }
    std::unique_ptr<TJSONData> root;
    return loadDocument(std::string(args[0]), root, err);
}

int runFormat(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
    bool compact = false;
    std::vector<std::string_view> files;
    for (const std::string_view arg : args) {
        if (arg == "--compact") {
            compact = true;
        } else if (arg.starts_with("--")) {
            return usageError(err, "unknown option " + std::string(arg));
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 1) {
        return usageError(err, "format takes exactly one FILE");
    }
    std::unique_ptr<TJSONData> root;
    if (const int code = loadDocument(std::string(files[0]), root, err); code != 0) {
        return code;
    }
    std::string text;
    if (compact) {
        WriteCompact(*root, text);
    } else {
        std::string indentation;
        WriteFormatted(*root, text, indentation);
    }
    root.reset();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) {
        err << "Failed to write the output\n";
        return exitCode(CliExit::WriteFailed);
    }
    return exitCode(CliExit::Ok);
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
    } catch (const std::bad_alloc&) {
        err << "Out of memory\n";
        return exitCode(CliExit::OutOfMemory);
    }
    return usageError(err, "unknown command " + std::string(command));
}

} // namespace qn
