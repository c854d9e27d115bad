// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "TestFiles.h"
#include "diagnostics/Log.h"
#include "platform/RecordingPorts.h"
#include "shell/FormMain.h"

namespace qn::test {

/// The tab control: documents on recording ports that share one message box recorder.
class RecordingTabs final : public IDocumentTabs {
public:
    RecordingTabs(TAppSettings& settings, IMessageDialogs& dialogs)
        : m_settings(settings), m_dialogs(dialogs) {}

    int CreateDocumentTab() override {
        auto tab = std::make_unique<Tab>();
        TEditorPorts ports = tab->ports.Ports();
        ports.dialogs = &m_dialogs;
        tab->view = std::make_unique<TfrmJsonEditor>(ports, m_settings);
        tabs.push_back(std::move(tab));
        return static_cast<int>(tabs.size()) - 1;
    }
    [[nodiscard]] int TabCount() const override { return static_cast<int>(tabs.size()); }
    [[nodiscard]] TfrmJsonEditor& Document(int index) override { return *TabAt(index).view; }
    [[nodiscard]] int ActiveTab() const override { return active; }
    void SetActiveTab(int index) override { active = index; }
    void RemoveTab(int index) override {
        tabs.erase(tabs.begin() + index);
        // As a tab control does: the tab that slid into the place, else the last one.
        active = tabs.empty() ? -1 : std::min(index, TabCount() - 1);
    }
    void MoveTab(int from, int to) override {
        auto tab = std::move(tabs.at(static_cast<std::size_t>(from)));
        tabs.erase(tabs.begin() + from);
        tabs.insert(tabs.begin() + to, std::move(tab));
    }
    void SetTabCaption(int index, std::string_view caption) override {
        TabAt(index).caption = caption;
    }
    void SetCursor(TTabCursor shape) override { cursor = shape; }
    void ApplySettings(int index) override {
        TabAt(index).view->ApplySettings();
        ++applied;
    }

    /// "name|name*|..." of the tabs in order; "*" marks the modified ones.
    [[nodiscard]] std::string Names() const {
        std::string names;
        for (const auto& tab : tabs) {
            names += (names.empty() ? "" : "|") + tab->view->GetFileName();
            if (tab->view->GetModified()) {
                names += "*";
            }
        }
        return names;
    }

    struct Tab {
        RecordingEditorPorts ports;
        std::unique_ptr<TfrmJsonEditor> view;
        std::string caption;
    };
    std::vector<std::unique_ptr<Tab>> tabs;
    /// The tab at `index` as the tab control numbers them; throws when there is none.
    [[nodiscard]] Tab& TabAt(int index) { return *tabs.at(static_cast<std::size_t>(index)); }
    int active = -1;
    TTabCursor cursor = TTabCursor::crDefault;
    int applied = 0;

private:
    TAppSettings& m_settings;
    IMessageDialogs& m_dialogs;
};

/// The main window's frame and the other windows, recorded.
class RecordingFrame final : public IMainFrame {
public:
    void SetTitle(std::string_view text) override { title = text; }
    [[nodiscard]] std::string Caption() const override { return title; }
    [[nodiscard]] TRect Bounds() const override { return bounds; }
    [[nodiscard]] bool Maximized() const override { return maximized; }
    void SetBounds(const TRect& rect) override { bounds = rect; }
    void Maximize() override { maximized = true; }
    void Close() override { ++closeRequests; }
    void AttachLogWindow() override { ++logAttached; }
    void ShowLogWindow() override { ++logShown; }
    void ShowAbout() override {
        ++aboutShown;
        if (aboutFailsForMemory) {
            throw std::bad_alloc();
        }
    }
    bool ShowSettings() override { return settingsAnswer; }

    std::string title = "Quillnode";
    TRect bounds;
    bool maximized = false;
    int closeRequests = 0;
    int logAttached = 0;
    int logShown = 0;
    int aboutShown = 0;
    bool aboutFailsForMemory = false;
    bool settingsAnswer = false;
};

/// A main window on recording ports, a folder of files for it, and the log lines.
class ShellFixture : public ::testing::Test {
protected:
    ShellFixture() {
        TLogger::Instance().SetLineHandler([this](const std::string& line, bool& handled) {
            log.push_back(line);
            handled = true;
        });
    }
    ~ShellFixture() override {
        main.reset(); // the documents go before the ports they use
        TLogger::Instance().SetLineHandler({});
    }

    /// Creates the main window with `commandLine`, shows it and runs the start-up step.
    TfrmMain& start(std::vector<std::string> commandLine = {}) {
        main = std::make_unique<TfrmMain>(
            TfrmMainPorts{&tabs, &frame, &dialogs, &fileDialogs, &timers, &progress}, settings,
            std::move(commandLine));
        main->FormShow();
        main->tmrStartupTimer();
        return *main;
    }

    /// A file of this test holding `bytes`.
    std::string file(std::string_view name, std::string_view bytes = "{\"a\":1}") {
        WriteFileText(m_folder.Path() / name, bytes);
        return path(name);
    }
    [[nodiscard]] std::string path(std::string_view name) const {
        return (m_folder.Path() / name).string();
    }
    [[nodiscard]] static std::string read(const std::string& fileName) {
        return ReadFileText(fileName);
    }
    [[nodiscard]] std::string lastMessage() const {
        return dialogs.shown.empty() ? std::string() : dialogs.shown.back().text;
    }

    TAppSettings settings;
    RecordingDialogs dialogs;
    RecordingFileDialogs fileDialogs;
    ManualTimerFactory timers;
    RecordingProgressFactory progress;
    RecordingFrame frame;
    RecordingTabs tabs{settings, dialogs};
    std::vector<std::string> log;
    std::unique_ptr<TfrmMain> main;

private:
    TempFolder m_folder{"qn-shell"};
};

} // namespace qn::test
