// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/JsonDocument.h"
#include "editor/TreeQueries.h"
#include "platform/FileBytes.h"
#include "platform/Ports.h"
#include "platform/TTreeControl.h"
#include "settings/Settings.h"
#include "json/JsonCensus.h"
#include "json/JsonReader.h"
#include "json/TJSONData.h"

namespace qn {

class JsonTextStream;
class TNodeMatcher;
struct TReplaceResult;

/// Caption of a document view, also used on the messages it shows.
inline constexpr std::string_view kJsonEditorCaption = "JSON editor";
/// Longest text, in UTF-8 bytes, that the text view is given.
inline constexpr std::size_t kTextViewMaxLength = 10485760;
/// The memory opening a document needs, from the census of its whole text (see
/// ScaleJsonCensus): a node for each value and the long texts in the tree's store, or the
/// text itself where that is more. The text is read whole first, but its bytes are given
/// back as the nodes are made, so the two do not add up.
[[nodiscard]] std::uint64_t OpenMemoryEstimate(const JsonCensus& census) noexcept;
/// Nodes made between two progress reports of a load.
inline constexpr std::size_t kNodesPerReport = 65536;
/// What the text view holds instead of a longer text.
inline constexpr std::string_view kTextViewTooLargeText =
    "This document is larger than 10 MiB: edit it on the Tree page.";
/// Caption of the notice that a text goes on after its first JSON value.
inline constexpr std::string_view kTextAfterValueCaption = "Text after the JSON value";
/// Caption of the notice that a file's strings hold bytes that are not UTF-8.
inline constexpr std::string_view kInvalidUtf8Caption = "Text is not UTF-8";

/// The type column's text of a JSON Lines document's top-level node, which holds the records.
inline constexpr std::string_view kLinesTypeText = "lines";
/// What the title and the tab add to the name of a JSON Lines document.
inline constexpr std::string_view kJsonLinesCaptionTail = " (JSON Lines)";

/// The tree's columns.
inline constexpr int kNameColumn = 0;
inline constexpr int kTypeColumn = 1;
inline constexpr int kValueColumn = 2;

/// Name of a node added under an object, and default name of a pasted or copied node.
inline constexpr std::string_view kAddName = "<add name>";

/// The tree's context-menu command that carries the Ctrl+V shortcut.
enum class TCtrlVTarget { miPasteAsChild, miPasteAsSibling };

/// The in-place editor a cell gets.
enum class TTreeEditorKind {
    None,                      // no editor of the view's own
    NodeType,                  // drop-down list of the type names
    NodeValueBool,             // drop-down list "false", "true"
    NodeValueString,           // multi-line text box
    NodeValueStringSingleLine, // single-line text box
};

/// What the Qt layer needs to build an in-place editor: its kind and first content.
struct TTreeEditorSetup {
    TTreeEditorKind kind = TTreeEditorKind::None;
    /// Entries of the two lists, in order.
    std::vector<std::string_view> items;
    /// The list entry selected at the start, or -1.
    int itemIndex = -1;
    /// The text boxes' first text.
    std::string text;
};

/// A cell of the tree.
struct TTreeCell {
    TNode node = kNoNode;
    int column = kNameColumn;
};

/// How large a document's text is in each layout, in bytes.
struct TJsonTextSize {
    std::uint64_t compact = 0;
    std::uint64_t formatted = 0;
};

/// How WriteJsonText writes the tree's text.
struct TTextWrite {
    /// The layout, when not the one `generateFormatted` names.
    std::optional<bool> formatted;
    /// The size progress reports count towards (0: unknown).
    std::uint64_t expectedBytes = 0;
};

/// One open document: its node tree and text view, with their synchronisation, loading,
/// in-place editing, node commands, filter, expansion, paths and statistics. Toolkit-free:
/// the Qt face draws `tree` and forwards events.
///
/// The ports and the settings are borrowed and must outlive the view. Constructing the
/// view runs FormCreate; it throws std::invalid_argument, touching no port, when a port is
/// null.
///
/// The handlers the GUI calls (menu clicks, change and timer events, treeNewText) never
/// throw: an error that ends one is shown in an error box, and the document stays
/// consistent (update brackets closed, node counters right).
class TfrmJsonEditor final : public ITreeEvents {
public:
    TfrmJsonEditor(TEditorPorts ports, TAppSettings& settings);
    ~TfrmJsonEditor() override;
    TfrmJsonEditor(const TfrmJsonEditor&) = delete;
    TfrmJsonEditor& operator=(const TfrmJsonEditor&) = delete;

    // --- view creation and closing --------------------------------------------------
    /// Tree page, float class registration, column setup, then ApplySettings.
    void FormCreate();
    /// Removes every node at once (treeFreeAll).
    void FormClose();
    /// Pushes the edit delay, the value column auto-size and the Ctrl+V target, and the
    /// default width of column 0 or 1 to that column when the setting has changed.
    void ApplySettings();

    // --- node tree and JSON values --------------------------------------------------
    /// Mirrors `value` (borrowed, only read) as a new last child of `parent` (kNoNode or
    /// the invisible root: top level) with its whole subtree; returns the new node.
    TNode AddNodeFromJsonData(TNode parent, std::string_view name, const TJSONData& value);
    /// A new value tree of `node`'s subtree, owned by the caller. Throws EJSON when an
    /// object node has two children with the same name.
    [[nodiscard]] std::unique_ptr<TJSONData> GetNodeJsonData(TNode node) const;

    void treeInitNode(TNode node) override;
    void treeFreeNode(TNode node) override;
    void treeFreeAll() override;

    // --- in-place editing -----------------------------------------------------------
    /// Whether the cell may be edited.
    [[nodiscard]] bool treeEditing(TNode node, int column) const;
    /// Which editor the cell gets, filled with its first content.
    [[nodiscard]] TTreeEditorSetup treeCreateEditor(TNode node, int column) const;
    /// Applies a committed cell text to the node's record (run by TTreeControl::SetText).
    void treeNewText(TNode node, int column, std::string_view text) override;
    /// Why an in-place edit cannot commit `text`: a number cell given a text that is no
    /// number, a name a sibling has. Empty when the text is taken.
    [[nodiscard]] std::string treeRefusedText(TNode node, int column, std::string_view text) const;
    /// Why a number node cannot take the value text `text` ("\"x\" is not a number."), or
    /// empty when it can or the node is no number.
    [[nodiscard]] std::string RefusedNumberText(TNode node, std::string_view text) const;
    /// Sets the record's kind (and isFloat) from a type name; Unknown when none matches.
    static void SetNodeTypeFromText(TTreeData& data, std::string_view text);

    /// Applies a value text to `data` (a copy of `old`) as a committed value cell does;
    /// true when the value changed. A number node keeps its value for a text that is none.
    static bool ApplyValueText(const TNodeView& old, TTreeData& data, std::string_view text);

    // --- replace --------------------------------------------------------------------
    /// Replace: when the focused node matches, replaces the matches in its name and value
    /// (one step "Replace") under the rules of an in-place edit, then goes to the next
    /// match as find does. When everything was refused the node stays current and the
    /// result says why.
    TReplaceResult ReplaceCurrent(const TNodeMatcher& matcher, std::string_view replacement);
    /// Replace all: the matches in every matching node the filter shows, in document
    /// order, as one step "Replace all"; a refused name or value is left and counted.
    TReplaceResult ReplaceAll(const TNodeMatcher& matcher, std::string_view replacement);

    /// Makes `node` the one selected and focused node and asks the view to show it.
    void GoToNode(TNode node);
    /// The cell a command asks the view to start editing at once (a node just added), if
    /// any; the request ends.
    [[nodiscard]] std::optional<TTreeCell> TakeEditRequest() noexcept {
        return std::exchange(m_editRequest, std::nullopt);
    }

    // --- insertion and deletion -----------------------------------------------------
    void AddNodeSibling();
    void AddNodeChild();
    /// True when `node` is, or the user has just made it, an Object or Array.
    bool EnsureParentIsContainer(TNode node);
    void miAddNodeSiblingClick();
    void micAddChildClick();
    void miDeleteNodeClick();
    void miDeleteAllSiblingsBeforeNodeClick();
    void miDeleteAllSiblingsAfterNodeClick();
    /// Takes every child of `node` out of the tree with its subtree, in the open step.
    void DeleteNodeChildren(TNode node);
    void tmrDeleteNodeChildrenTimer();

    // --- clipboard ------------------------------------------------------------------
    void miCopyNodeClick();
    void miCutNodeClick();
    void miPasteAsChildClick();
    void miPasteAsSiblingClick();
    void miPasteAsRootClick();

    // --- duplicate and clone --------------------------------------------------------
    void miDuplicateNodeClick();
    void miCloneNodeNTimesClick();

    // --- filter ---------------------------------------------------------------------
    /// Change event of every filter control.
    void controlFilterChange();
    void btnFilterMoreClick();
    void tmrUpdateFilterTimer();
    void tmrUpdateNodeCountTimer();
    /// Copies the filter panel's controls into `filter` and restarts the filter timer.
    void UpdateFilterFromControls();
    /// Hides the nodes the filter rejects, or shows every node when it is not active.
    void ApplyFilter();
    /// True when `node` does not match the filter.
    [[nodiscard]] bool FilterRejects(TNode node) const;
    /// Empties the filter text, ticks every node type and applies the filter at once.
    void ClearFilter();

    // --- display text ---------------------------------------------------------------
    /// The text of a cell in `cellText`; columns other than 0, 1 and 2 leave it alone.
    void treeGetText(TNode node, int column, std::string& cellText) const;

    // --- expand and collapse --------------------------------------------------------
    /// Expands `node` and its descendants down to `levels` levels.
    void ExpandLevels(TNode node, int levels);
    /// Opens whole levels below `node`, breadth first, while at most `maxNodes` nodes
    /// (`node` included) show and at most `maxLevels` levels open. Collapses nothing.
    void ExpandUpTo(TNode node, int maxLevels, int maxNodes);
    void miExpandAllClick();
    void miExpandLevelsClick(int tag);
    /// `senderTag` is the Tag of the menu item clicked; none when there was no menu item.
    void miNodeExpandCustomUpToClick(std::optional<int> senderTag);
    void miCollapseAllClick();

    // --- node paths -----------------------------------------------------------------
    /// `node`'s path in the notation the json setting `jsonPathFormat` names now.
    [[nodiscard]] std::string GetNodePath(TNode node) const;
    void miCopyNodePathClick();
    void miClearFiltersGoToNodeClick();
    /// Go to: makes the node at `path` (any notation, see FindNodeByPath) the selected and
    /// focused node, shown among its expanded ancestors; a filter that hides it is cleared
    /// first. Returns why no node was found (the document unchanged), or empty.
    std::string GoToPath(std::string_view path);

    // --- statistics -----------------------------------------------------------------
    /// The statistics report of `node`'s subtree.
    [[nodiscard]] std::string GetNodeStatisticsText(TNode node) const;
    /// The statistics command: opens a statistics window for the selected node.
    void ShowNodeStatistics();

    // --- text and files -------------------------------------------------------------
    /// Rebuilds the tree from `text`; a text that does not parse is reported to the user
    /// and leaves the tree as it was. Errors other than parse errors reach the caller.
    /// Nodes whose paths are in the old tree too keep their expansion, and the focused
    /// node's path, or its nearest existing ancestor, is selected and shown.
    void SetTreeFromText(std::string_view text);
    /// The JSON text of `node`'s subtree in the style the document is saved in; empty
    /// for kNoNode. Throws EJSON on duplicate member names.
    [[nodiscard]] std::string GetNodeJsonText(TNode node) const;
    /// Writes the text of `node`'s subtree (as GetNodeJsonText; nothing for kNoNode) to
    /// `stream`, straight from the nodes. Throws EJSON on duplicate member names, after the text
    /// before it.
    void WriteNodeJsonText(TNode node, JsonTextStream& stream) const;
    /// Builds the tree from `text`, expanded as a newly opened document, and puts the same
    /// text into the text view.
    void SetJsonText(std::string_view text);
    /// The document's current text: a file's text that is too large for the text view and
    /// did not parse, as it was read (see HoldsUnparsedText); else generated from the tree
    /// when the text view is stale or holds the placeholder; else the text view's content.
    /// Throws as GetNodeJsonText.
    [[nodiscard]] std::string GetJsonText() const;
    /// Hands the document's current text (as GetJsonText) to `write` piece by piece, about
    /// a mebibyte at a time when it comes from the tree, so that saving a huge document
    /// never holds its whole text. Throws as GetNodeJsonText; what `write` throws passes on.
    /// With `progress`, reports the bytes written of `how.expectedBytes` after every
    /// piece; the user may cancel (EOperationCancelled).
    void WriteJsonText(const std::function<void(std::string_view)>& write,
                       IProgress* progress = nullptr, const TTextWrite& how = {}) const;
    /// True when WriteJsonText writes the tree's text, not a text the document holds.
    [[nodiscard]] bool WritesTreeText() const;
    /// True when the tree's text is written on many lines (formatted, or a file's own
    /// multi-line style).
    [[nodiscard]] bool WritesMultiLine() const;
    /// The sizes of the tree's text in both layouts, from one walk over the nodes without
    /// writing it: exact but for escapes in texts and the digits of floats.
    [[nodiscard]] TJsonTextSize EstimateJsonTextSize() const;
    /// Reads the whole file into `text`: 0, or -1 for a missing, empty, unopenable or
    /// short file (nothing reported, nothing thrown). Inside LoadFile, the read reports to
    /// its progress display.
    int ReadFileToString(const std::string& path, std::string& text);
    /// Loads a document file: 0, or -1 after the failure has been shown to the user.
    /// EInOutError is reported here; other errors reach the caller. With `progress`, the
    /// read, the parse and the making of the nodes report to it, and the user may cancel.
    /// A file that needs more memory than is available (see OpenMemoryEstimate) is opened
    /// only when the user says so. Throws EOperationCancelled when the user cancelled or
    /// declined.
    int LoadFile(const std::string& path, IProgress* progress = nullptr);
    /// Reads the document's file again, as LoadFile: when its text parses into the tree,
    /// as one step "Reload file" that Undo takes back; else the history goes as on a load.
    int ReloadFile(IProgress* progress = nullptr);
    /// The memory the system can give for a document; a test may put its own here.
    std::function<std::optional<std::uint64_t>()> availableMemory = AvailableMemory;
    /// The document is a file's text that did not parse and is too large for the text
    /// view: neither the tree nor the text view holds it, the document does, unchanged, so
    /// that a save writes back what the file held. Ends when a text parses into the tree.
    [[nodiscard]] bool HoldsUnparsedText() const noexcept {
        return m_document.TextState().heldText != nullptr;
    }
    /// When a save now would write the tree's text, and the text the tree was made from
    /// goes on after its first value (text the reader ignores, which the save would drop):
    /// the line where that rest begins. None when nothing would be lost: no such rest, or
    /// the save writes the text view's content, which still holds the rest or which the
    /// user edited.
    [[nodiscard]] std::optional<std::int64_t> TextDroppedBySave() const;
    /// The line where the text the tree was last made from goes on after its first value;
    /// none when only white space follows it.
    [[nodiscard]] std::optional<std::int64_t> TextAfterValueLine() const noexcept {
        return m_document.TextState().restLine;
    }
    /// The stamp of the document's file as it was last read or written; none for a
    /// document that never was.
    [[nodiscard]] const std::optional<TFileStamp>& FileStamp() const noexcept {
        return m_fileStamp;
    }
    /// The document's text was written to a file with the stamp `stamp` (the caller gives
    /// the document that file's name): the text any save dropped is gone for good.
    void FileWritten(const TFileStamp& stamp);

    // --- text view and page switching -----------------------------------------------
    /// Fills the text view, or puts the read-only placeholder there for texts over
    /// kTextViewMaxLength bytes.
    void SetTextViewText(std::string_view text);
    /// The user edited the text view.
    void textEditChange();
    /// The user switched pages: brings the stale side up to date.
    void pageControlChange();
    /// The text view shows its text cut into short lines, read-only, because a line is
    /// too long to edit quickly (see LongLines.h).
    [[nodiscard]] bool TextViewCut() const noexcept { return m_cutText.has_value(); }
    /// The long-line bar's choices: the text is written formatted from the tree (parsed
    /// first when it was not) and edited so; or it is edited as it is, however slowly,
    /// and this view never cuts a text again.
    void btnFormatLongLinesClick();
    void btnEditLongLinesClick();

    // --- undo and redo ----------------------------------------------------------------
    /// The Edit menu's and the context menu's Undo and Redo: the document's history on the
    /// Tree page, and on the Text page too while its text is unedited; the text editor's
    /// own undo within an edited text.
    void miUndoClick();
    void miRedoClick();
    /// Captions of the two commands ("Undo Delete node"), and whether they can run now.
    [[nodiscard]] std::string UndoCaption() const;
    [[nodiscard]] std::string RedoCaption() const;
    [[nodiscard]] bool CanUndo() const;
    [[nodiscard]] bool CanRedo() const;

    // --- document state -------------------------------------------------------------
    [[nodiscard]] bool GetModified() const noexcept { return m_document.Modified(); }
    void ClearModified() { m_document.MarkUnmodified(); }
    [[nodiscard]] const std::string& GetFileName() const noexcept { return m_document.FileName(); }
    [[nodiscard]] bool HasFile() const noexcept { return m_document.HasFile(); }
    void SetFileName(std::string name, bool isFile);
    /// The document the view presents: its tree, flags and history.
    [[nodiscard]] JsonDocument& Document() noexcept { return m_document; }
    [[nodiscard]] const JsonDocument& Document() const noexcept { return m_document; }
    /// The text view holds a placeholder instead of the document's text.
    [[nodiscard]] bool TextViewTooLarge() const noexcept { return m_textViewTooLarge; }

    TJsonEditorFilter filter;
    TCtrlVTarget ctrlVTarget = TCtrlVTarget::miPasteAsChild;
    /// The node whose members a type change drops when tmrDeleteNodeChildren fires.
    TNode pendingChildDeletionNode = kNoNode;

private:
    /// The step of the type change that armed the deferred child deletion.
    std::uint64_t m_pendingDeletionStep = 0;
    bool m_textViewTooLarge = false;
    // Declared after the state its node events touch.
    JsonDocument m_document;

public:
    /// The document's node tree.
    TTreeControl& tree;

    /// 10 ms, off until a type change arms the deferred child deletion.
    std::unique_ptr<ITimer> tmrDeleteNodeChildren;
    /// 500 ms, restarted by every filter control change.
    std::unique_ptr<ITimer> tmrUpdateFilter;
    /// 500 ms, always running: refreshes the node count label.
    std::unique_ptr<ITimer> tmrUpdateNodeCount;

private:
    /// Writes `node`'s text to `stream` between the log's lines; kNoNode writes the whole
    /// document (WriteDocumentJsonText: JSON Lines records, the style's final line end).
    void writeLoggedJsonText(TNode node, JsonTextStream& stream) const;
    /// The settings keep the document's own style and no layout is asked for.
    [[nodiscard]] bool keepsFileStyle(std::optional<bool> formatted) const;
    /// The style a node's text is written in: the document's own when keepsFileStyle, else
    /// the program's formatted or compact one.
    [[nodiscard]] TJsonTextStyle writeStyle(std::optional<bool> formatted = {}) const;
    /// writeStyle for the whole document: the records of JSON Lines in the program's
    /// layout are compact, one a line.
    [[nodiscard]] TJsonTextStyle documentStyle(std::optional<bool> formatted = {}) const;
    /// The whole tree's text in the style, final line end included; empty without nodes.
    [[nodiscard]] std::string treeText() const;
    /// The file's read, then the nodes made as the text is read.
    enum LoadPhase { kReadPhase, kTextToNodesPhase };
    /// Reports `done` of `total` of a phase to m_loadProgress, as a share of the whole load.
    void reportLoad(LoadPhase phase, std::uint64_t done, std::uint64_t total);
    /// False when the file is larger than the memory available for it and the user
    /// declined to open it anyway.
    bool confirmLoadSize(const std::string& path);
    /// A message box with an OK button; a load's progress display goes first.
    void showMessage(std::string_view caption, std::string_view text, TMsgDlgType icon);
    void showWarning(std::string_view caption, std::string_view text);
    void showInformation(std::string_view caption, std::string_view text);
    /// Runs a command the GUI started: an error that leaves it is shown in an error box
    /// instead of reaching the toolkit.
    template <class Command> void runCommand(Command command) noexcept {
        try {
            command();
        } catch (...) {
            reportCommandError(std::current_exception());
        }
    }
    void reportCommandError(const std::exception_ptr& error) noexcept;
    /// Shows why the nodes could not be written; a repeated member becomes the current node.
    void warnJsonFailure(const std::exception& error);
    /// Makes a node a command added the current one, unless the filter hides it.
    void goToAdded(TNode node);
    /// The selected node, or kNoNode when none is selected or it is the root node; for the
    /// root node the warning `rootCaption` / `rootText` has been shown.
    TNode selectedBelowRoot(std::string_view rootCaption, std::string_view rootText);
    /// The node duplicate and clone copy, or kNoNode after their refusal has been shown.
    TNode selectedToDuplicate();
    /// Marks `node` hidden when an active filter rejects it (new nodes of the commands).
    void hideIfFiltered(TNode node);
    /// Makes `added`, just created under `parent`, an empty String node of "Add sibling"
    /// or "Add child", and marks the document changed.
    void addedEmptyNode(TNode added, TNode parent);
    /// Clipboard text of `node`: its JSON text, wrapped with its name when that is asked
    /// for. Throws as GetNodeJsonText.
    [[nodiscard]] std::string nodeClipboardText(TNode node) const;
    /// The copy and cut commands' text, or none after the failure has been shown.
    [[nodiscard]] std::optional<std::string> clipboardTextOrWarn(TNode node);
    /// The clipboard's text as a value tree, or none after the parse failure has been shown.
    [[nodiscard]] std::unique_ptr<TJSONData> parseClipboardOrWarn();
    /// Adds the `parsed` clipboard value as the last child of `parent`, or directly after
    /// `after` when that is a node.
    TNode pasteUnder(TNode parent, TNode after, const TJSONData& parsed);
    /// Deletes the siblings before or after `node`; a long run shows a display whose
    /// Cancel works until the first node is freed.
    void deleteSiblingRun(TNode node, bool before);
    /// The Text page is shown and its text edited: undo and redo are the text editor's.
    [[nodiscard]] bool textEditorUndoes() const;
    void undoStep(bool undo);
    /// Gives what the last undo or redo put back the filter states of the filter in force.
    void refilterRestored();
    /// Duplicate and clone: `copies` copies of the selected node after it.
    void duplicateNode(TNode node, std::int64_t copies);
    /// SetTreeFromText: true when the text parsed into the tree, else the reader's message
    /// is in `failure` (when given) after the warning has been shown. With `dropAfterParse`,
    /// that string (which `text` views) is emptied once the text has parsed.
    /// With `keepPlace`, a tree rebuilt over old nodes keeps the user's place in it (see
    /// SetTreeFromText); else it gets the automatic expansion. With `inTextView` (the text
    /// is the text view's), the text view shows the fault's place.
    bool buildTreeFromText(std::string_view text, std::string* dropAfterParse,
                           std::string* failure = nullptr, bool keepPlace = true,
                           bool inTextView = false);
    /// Makes the nodes of `text` in the empty tree as it is read; false when the text holds
    /// no value. Throws as ReadJsonEvents, leaving the tree empty and the flags unchanged.
    bool readNodesFromText(std::string_view text, const TParseProgress& progress,
                           TTextAfterValue& after);
    /// The Text page's text becomes the tree: one step when the user edited it. True when
    /// it parsed.
    bool treeFromTextView(std::string_view text);
    /// SetJsonText: true when the text parsed into the tree.
    bool setJsonText(std::string_view text, bool keepPlace);
    /// LoadFile's SetJsonText: a text too large for the text view is dropped once it is
    /// parsed, which keeps a large file's bytes out of the peak memory, and held whole
    /// when it does not parse. A text that does not parse leaves the tree stale.
    void loadText(std::string&& text);
    /// After a load: names the first byte of the text that is not UTF-8, if any.
    void showInvalidUtf8Place();
    void setTextViewPlaceholder(std::size_t length);
    /// The style of the layout "Format the text" shows for reading: the program's
    /// formatted one, with the document's number texts and escapes.
    [[nodiscard]] TJsonTextStyle readingStyle() const;
    [[nodiscard]] std::string readingText() const;
    /// Writes the tree's text into the stale text view, in the layout for reading when
    /// the user chose it.
    void refreshTextView();
    /// The text view holds the document's text: it is current, and not a layout shown for
    /// reading that the user has not edited.
    [[nodiscard]] bool textViewIsDocument() const;
    /// The text after the first value is gone from the document (a save dropped it, or
    /// the tree no longer comes from that text).
    void forgetTextRest();
    /// The document no longer is a held text (see HoldsUnparsedText).
    void dropHeldText();
    /// The text the text view stands for: its own, or the one it shows cut.
    [[nodiscard]] std::string textViewDocument() const;
    /// Puts the text view's caret at `line` and `pos` of the text it stands for.
    void showTextViewPlace(std::int64_t line, std::int64_t pos);
    [[nodiscard]] TNode nodeFromJsonValue(TNode parent, std::string_view name,
                                          const TJSONData& value);
    /// Counts a node a command made towards its progress display, if it has one.
    void countNodeMade() {
        if (m_nodeProgress && ++m_nodesMade % kNodesPerReport == 0) {
            m_nodeProgress->Report(m_nodesMade, m_nodesToMake);
        }
    }
    /// Opens the progress display of a command that makes `total` nodes; small commands,
    /// and views without the port, get none. The command closes it (m_nodeProgress).
    void beginNodeProgress(std::string_view caption, std::uint64_t total);

    TEditorPorts m_ports;
    TAppSettings& m_settings;
    /// The progress display of the LoadFile that runs, if it has one.
    IProgress* m_loadProgress = nullptr;
    /// The display of the node command that runs (clone, paste), and its count of nodes.
    std::unique_ptr<IProgress> m_nodeProgress;
    std::uint64_t m_nodesMade = 0;
    std::uint64_t m_nodesToMake = 0;
    /// The text view holds that text, rest included, as it was parsed.
    bool m_textViewHasRest = false;
    /// The line and pos of the first byte that is not UTF-8 in the text last made into the
    /// tree; a load names it once.
    std::optional<std::pair<std::int64_t, std::int64_t>> m_invalidUtf8Place;
    /// The text the text view stands for while it shows it cut (see TextViewCut).
    std::optional<std::string> m_cutText;
    /// The user chose to edit long lines as they are.
    bool m_editLongLines = false;
    /// The user chose "Format the text": the text view shows the tree in the layout for
    /// reading until another text is loaded.
    bool m_formatForReading = false;
    /// The text view shows that layout; unedited, it is no text of the document's.
    bool m_readingLayout = false;
    /// TreeStale before the user's edit of the text view began.
    bool m_treeStaleBeforeEdit = false;
    /// The tree has taken an edited text since the text view was last given one.
    bool m_textTakenSinceGiven = false;
    std::optional<TFileStamp> m_fileStamp;
    std::optional<TTreeCell> m_editRequest;
    /// The node Add made and its step: the first text typed into it belongs to that step.
    TNode m_addedNode = kNoNode;
    std::uint64_t m_addStep = 0;
    /// The filter the tree shows: that of the last pass that ran to its end.
    TJsonEditorFilter m_appliedFilter;
    /// Filter passes run to their end, the document's view stamp.
    std::uint64_t m_filterPasses = 0;
    /// The default widths of columns 0 and 1 last given to the columns.
    std::int32_t m_appliedNameWidth = 0;
    std::int32_t m_appliedTypeWidth = 0;
};

} // namespace qn
