// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "diagnostics/Log.h"
#include "editor/FormJsonEditor.h"
#include "platform/RecordingPorts.h"

namespace qn::test {

/// A document view on recording ports with default settings; keeps the log lines and a
/// folder for files that is removed afterwards.
class EditorFixture : public ::testing::Test {
protected:
    EditorFixture() {
        TLogger::Instance().SetLineHandler([this](const std::string& line, bool& handled) {
            log.push_back(line);
            handled = true;
        });
    }
    ~EditorFixture() override {
        TLogger::Instance().SetLineHandler({});
        if (!m_folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
        }
    }

    /// The node reached from the root node through the child positions in `path`.
    TNode node(std::initializer_list<int> path = {}) const {
        TNode n = editor.tree.GetFirst();
        for (const int index : path) {
            n = editor.tree.FirstChild(n);
            for (int i = 0; i < index; ++i) {
                n = editor.tree.NextSibling(n);
            }
        }
        return n;
    }

    /// What a save writes now.
    std::string saved() const {
        std::string text;
        editor.WriteJsonText([&text](std::string_view piece) { text += piece; });
        return text;
    }

    /// The node whose path (in the notation the settings name) is `path`, or kNoNode.
    TNode at(std::string_view path) const {
        for (TNode n = editor.tree.GetFirst(); n != kNoNode; n = editor.tree.GetNext(n)) {
            if (editor.GetNodePath(n) == path) {
                return n;
            }
        }
        return kNoNode;
    }

    std::string cell(TNode n, int column) const {
        std::string text = "untouched";
        editor.treeGetText(n, column, text);
        return text;
    }

    /// Plays a user's edit on the Text page and the switch back to the Tree page.
    void editOnTextPage(std::string_view typed) {
        ports.pages.page = TEditorPage::tsText;
        editor.pageControlChange();
        ports.textView.TypeText(typed);
        ports.pages.page = TEditorPage::tsTree;
        editor.pageControlChange();
    }

    /// A file holding `bytes`, in a folder of this test.
    std::string writeFile(std::string_view name, std::string_view bytes) {
        if (m_folder.empty()) {
            m_folder = std::filesystem::temp_directory_path() /
                       ("qn-editor-" + std::to_string(::getpid()) + "-" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
            std::filesystem::create_directories(m_folder);
        }
        const std::filesystem::path path = m_folder / name;
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path.string();
    }

    RecordingEditorPorts ports;
    TAppSettings settings;
    std::vector<std::string> log;
    TfrmJsonEditor editor{ports.Ports(), settings};

private:
    std::filesystem::path m_folder;
};

} // namespace qn::test
