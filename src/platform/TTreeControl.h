// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "TTreeData.h"
#include "TextStore.h"
#include "json/NameIndex.h"

namespace qn {

/// A node of a TTreeControl: an index into its arena, valid until the node is deleted.
using TNode = std::uint32_t;
/// No node.
constexpr TNode kNoNode = 0xFFFFFFFFu;

/// A node as a view keeps it across events. Slots are reused, so a bare TNode kept while
/// nodes come and go may name another node later; TTreeControl::Resolve tells.
struct TNodeHandle {
    TNode node = kNoNode;
    /// When the slot was last freed, in the control's count of freed slots.
    std::uint64_t freedAt = 0;
    friend bool operator==(const TNodeHandle&, const TNodeHandle&) = default;
};

/// Siblings taken out of a tree with their subtrees and kept whole (see
/// TTreeControl::Detach): the nodes keep their records, states and handles.
struct TDetachedRun {
    TNode first = kNoNode;
    TNode last = kNoNode;
    /// Nodes in the run, subtrees included, and how many of them are hidden.
    std::int64_t nodes = 0;
    std::int64_t hidden = 0;
    /// Bytes the run's values keep outside the arena: long texts and side records.
    std::uint64_t valueBytes = 0;
};

/// The owner's handlers of the control's node events. Handlers must not throw and must not
/// add, move or delete nodes.
class ITreeEvents {
public:
    virtual ~ITreeEvents() = default;
    /// A node was created and is about to be used (runs once per node).
    virtual void treeInitNode(TNode node) = 0;
    /// A node is being freed (runs once per node; its record is still readable). Clear
    /// and the destructor free every node at once and call treeFreeAll instead.
    virtual void treeFreeNode(TNode node) = 0;
    /// Every node is about to be freed at once, without visiting them.
    virtual void treeFreeAll() {}
    /// SetText delivered a new text for a cell; an owner without in-place editing keeps
    /// its records as they are.
    virtual void treeNewText(TNode /*node*/, int /*column*/, std::string_view /*text*/) {}
};

/// What the view of a tree control is told.
class ITreeObserver {
public:
    virtual ~ITreeObserver() = default;
    /// The visible rows may have changed (an update bracket closed, a node was added,
    /// deleted, moved, expanded, collapsed, hidden or shown outside a bracket).
    virtual void treeRowsChanged() = 0;
    /// One node's cells need repainting (texts, selection or focus changed).
    virtual void treeNodeChanged(TNode node) = 0;
};

/// One row of the view: a node whose ancestors are all expanded and that is not hidden.
/// Its depth is Level(node), read for the few rows that show: a row of an expanded
/// document of 300 million nodes costs only its node's 4 bytes.
struct TTreeRow {
    TNode node;
};

/// Column settings kept by the control for its view.
struct TTreeColumn {
    int width = 100;
    int minWidth = 10;
};

/// The document's tree control, toolkit-free: an arena of nodes with index links, one
/// TTreeData per node, node states, an update bracket and the list of visible rows the
/// view draws. Every node is initialised when it is created, so treeInitNode and
/// treeFreeNode run once for every node. No operation recurses per nesting level.
///
/// Top-level nodes are children of an invisible root node (RootNode()), which has no
/// record of its own and never shows.
class TTreeControl {
public:
    explicit TTreeControl(ITreeEvents* events = nullptr);
    /// Frees every node, running treeFreeNode: an owner that dies first detaches with
    /// SetEvents(nullptr).
    ~TTreeControl();
    TTreeControl(const TTreeControl&) = delete;
    TTreeControl& operator=(const TTreeControl&) = delete;

    void SetEvents(ITreeEvents* events) noexcept { m_events = events; }
    void AddObserver(ITreeObserver* observer);
    void RemoveObserver(ITreeObserver* observer);

    // --- structure ------------------------------------------------------------------
    [[nodiscard]] TNode RootNode() const noexcept { return 0; }
    /// Appends a new node as the last child of `parent` (RootNode() or kNoNode: top level)
    /// and runs treeInitNode for it. Creating a node may move every record: references
    /// from Data() do not survive it. Throws std::invalid_argument for a deleted `parent`
    /// and std::length_error beyond 2^31 - 1 nodes.
    TNode AddChild(TNode parent);
    /// Inserts a new node directly after `node`, under the same parent; the later siblings
    /// are renumbered. Fails like AddChild, and for the invisible root or a deleted node.
    TNode InsertNodeAfter(TNode node);
    /// Moves `node` with its subtree to directly after `after` (possibly under another
    /// parent) and renumbers both sibling lists. Moving a node below or after itself, the
    /// invisible root or a deleted node is refused (returns false).
    bool MoveTo(TNode node, TNode after);
    /// Deletes `node` and its subtree, running treeFreeNode for each (children before
    /// their parent). With `reindex` false the indices of later siblings are left stale
    /// until Reindex(parent) or another change of that sibling list. A deleted focused node hands
    /// the focus (and its selection) to its next sibling, else its previous one, else its parent.
    /// Deleting the invisible root or a deleted node does nothing.
    void DeleteNode(TNode node, bool reindex = true);
    /// Takes the siblings `first` .. `last` (one parent, `first` not after `last`) out of
    /// the tree with their subtrees, freeing nothing: no treeFreeNode runs, and the nodes
    /// keep their records, expansion and handles, so that Attach can put them back as
    /// they were. The selection in the run is dropped; the focus moves as DeleteNode moves
    /// it. One walk over the run counts it. Detached nodes are not in TotalCount, no walk
    /// from the root reaches them and Resolve does not give them.
    TDetachedRun Detach(TNode first, TNode last);
    /// Puts a detached run back as the children of `parent` that follow `after` (kNoNode:
    /// as the first children).
    void Attach(const TDetachedRun& run, TNode parent, TNode after);
    /// Frees a detached run, running treeFreeNode for each of its nodes.
    void FreeDetached(const TDetachedRun& run);
    /// A live node that is in the tree, not in a detached run.
    [[nodiscard]] bool IsAttached(TNode node) const noexcept;
    /// Recomputes the sibling indices of `parent`'s children.
    void Reindex(TNode parent);
    /// Deletes every node at once (treeFreeAll runs, no treeFreeNode), with their texts.
    /// The arena keeps its capacity for the next build.
    void Clear();
    /// Gives back the free slots at the arena's end, with the room of the lists kept per
    /// slot, once they make up a large part of it (after the nodes made last were
    /// deleted: a cancelled command). The nodes that stay keep their slots.
    void ReleaseFreeTail();
    /// Makes room for `count` more nodes, so that building a large tree does not move
    /// the arena again and again.
    void Reserve(std::size_t count);
    /// The arena's bytes per node.
    [[nodiscard]] static constexpr std::size_t NodeBytes() noexcept;

    // --- update bracket -------------------------------------------------------------
    /// Inside a bracket observers hear nothing; the rows are rebuilt once it closes.
    void BeginUpdate() noexcept { ++m_updateCount; }
    void EndUpdate();
    [[nodiscard]] bool InUpdate() const noexcept { return m_updateCount > 0; }

    // --- links ----------------------------------------------------------------------
    [[nodiscard]] TNode Parent(TNode node) const noexcept;
    [[nodiscard]] TNode FirstChild(TNode node) const noexcept;
    [[nodiscard]] TNode LastChild(TNode node) const noexcept;
    [[nodiscard]] TNode NextSibling(TNode node) const noexcept;
    [[nodiscard]] TNode PrevSibling(TNode node) const noexcept;
    [[nodiscard]] int ChildCount(TNode node) const noexcept;
    /// Position among its siblings, from 0 (-1 for a deleted node or kNoNode).
    [[nodiscard]] int Index(TNode node) const noexcept;
    /// Levels below the invisible root: 0 for a top-level node.
    [[nodiscard]] int Level(TNode node) const noexcept;
    /// The first top-level node, or kNoNode.
    [[nodiscard]] TNode GetFirst() const noexcept { return FirstChild(RootNode()); }
    /// The node after `node` in document order (pre-order), or kNoNode.
    [[nodiscard]] TNode GetNext(TNode node) const noexcept;
    /// The node after `node`'s subtree in document order, or kNoNode.
    [[nodiscard]] TNode GetNextSkippingChildren(TNode node) const noexcept;
    /// True when `ancestor` is `node` or lies above it.
    [[nodiscard]] bool IsAncestorOf(TNode ancestor, TNode node) const noexcept;
    [[nodiscard]] bool IsValid(TNode node) const noexcept;

    // --- handles --------------------------------------------------------------------
    /// A handle on `node` (on no node for a deleted node or kNoNode).
    [[nodiscard]] TNodeHandle Handle(TNode node) const noexcept;
    /// The node `handle` was taken on, or kNoNode when that node has been deleted since
    /// (its slot may hold another node by now).
    [[nodiscard]] TNode Resolve(TNodeHandle handle) const noexcept;
    /// Number of nodes in the tree, the invisible root and detached nodes not counted.
    [[nodiscard]] int TotalCount() const noexcept { return m_liveCount - m_detachedCount; }
    /// Number of hidden nodes in the tree, detached ones not counted.
    [[nodiscard]] std::int64_t HiddenCount() const noexcept { return m_hiddenCount; }

    // --- records --------------------------------------------------------------------
    /// The record of a live node (the invisible root's is unused). Its texts are views
    /// that last until the node changes or a node is created.
    // Inline, as whole-tree walks (filter, find, the writer) read every node's record.
    [[nodiscard]] TNodeView Data(TNode node) const noexcept {
        const Node& x = m_nodes[node];
        TNodeView view;
        view.name = nameText(x.name);
        view.jsonType = x.type;
        view.isFloat = x.isFloat != 0;
        view.isQWord = x.isQWord != 0;
        view.numberText = x.numberText != 0;
        view.layout = static_cast<ContainerLayout>(x.layout);
        if (x.extra != 0) {
            readExtra(node, view);
            return view;
        }
        switch (x.type) {
        case JsonType::String:
            view.stringValue = TTextStore::View(x.word);
            break;
        case JsonType::Number:
            if (x.isFloat != 0) {
                view.floatValue = std::bit_cast<double>(word(x));
            } else {
                view.intValue = static_cast<std::int64_t>(word(x));
            }
            break;
        case JsonType::Boolean:
            view.intValue = static_cast<std::int64_t>(word(x));
            break;
        default:
            break;
        }
        return view;
    }
    /// A copy of the record that owns its texts.
    [[nodiscard]] TTreeData Record(TNode node) const { return TTreeData(Data(node)); }
    /// Replaces the record of a live node. Throws std::bad_alloc and leaves the record
    /// as it was.
    void SetData(TNode node, const TNodeView& data);
    [[nodiscard]] JsonType Type(TNode node) const noexcept { return m_nodes[node].type; }
    [[nodiscard]] std::string_view Name(TNode node) const noexcept {
        return nameText(m_nodes[node].name);
    }
    /// Names are stored once per tree: equal names have equal ids, 0 is the empty name.
    using TNameId = std::uint32_t;
    [[nodiscard]] TNameId NameId(TNode node) const noexcept { return m_nodes[node].name; }
    /// The id of `name`, entered when new. Throws std::bad_alloc.
    [[nodiscard]] TNameId InternName(std::string_view name);
    [[nodiscard]] std::string_view NameText(TNameId id) const noexcept { return nameText(id); }

    // The builder's writes of a new node, whose record is empty: cheaper than SetData.
    void SetNewNode(TNode node, TNameId name, JsonType type) noexcept {
        m_nodes[node].name = name;
        m_nodes[node].type = type;
    }
    /// A String's text (the node is a new String).
    void SetNewString(TNode node, std::string_view text) {
        setWord(m_nodes[node], m_texts.Store(text));
    }
    /// An integer, a Boolean's 0 or 1, or a float of a new node of its type.
    void SetNewInteger(TNode node, std::int64_t value, bool qword) noexcept;
    void SetNewFloat(TNode node, double value) noexcept;
    /// The text a Number was read with, for a save to write it again.
    void SetNumberText(TNode node, std::string_view text);
    /// How a container stood in the text it was read from.
    void SetNewLayout(TNode node, ContainerLayout layout) noexcept {
        m_nodes[node].layout = static_cast<std::uint8_t>(layout) & kLayoutMask;
    }

    // --- states ---------------------------------------------------------------------
    // Inline, as whole-tree walks such as the filter pass read them for every node.
    [[nodiscard]] bool Expanded(TNode node) const noexcept {
        return inArena(node) && m_nodes[node].expanded != 0;
    }
    void SetExpanded(TNode node, bool expanded);
    [[nodiscard]] bool Selected(TNode node) const noexcept;
    void SetSelected(TNode node, bool selected);
    void ClearSelection();
    /// The first selected node in document order, or kNoNode.
    [[nodiscard]] TNode GetFirstSelected() const noexcept;
    /// Hidden by the filter: loses its own row only.
    [[nodiscard]] bool Hidden(TNode node) const noexcept {
        return inArena(node) && m_nodes[node].hidden != 0;
    }
    void SetHidden(TNode node, bool hidden);
    [[nodiscard]] TNode FocusedNode() const noexcept { return m_focused; }
    /// Focuses `node` (kNoNode: none) and expands its ancestors so that it can show.
    void SetFocusedNode(TNode node);
    /// Asks the view to scroll `node` into view at its next update, and expands its
    /// ancestors. A later request replaces an earlier one.
    void ScrollIntoView(TNode node);
    /// The node of the last ScrollIntoView, or kNoNode when it has gone; ends the request.
    [[nodiscard]] TNode TakeScrollRequest() noexcept;
    /// Expands (collapses) `node` with its whole subtree, or every node for kNoNode.
    void FullExpand(TNode node = kNoNode);
    void FullCollapse(TNode node = kNoNode);

    // --- cells and the view ---------------------------------------------------------
    /// Delivers a cell text through treeNewText, then repaints the node.
    void SetText(TNode node, int column, std::string_view text);
    /// Tells the observers that `node`'s cells changed.
    void InvalidateNode(TNode node);
    /// Rows in display order; rebuilt when out of date, in time linear in what shows.
    [[nodiscard]] const std::vector<TTreeRow>& VisibleRows();
    /// The row of `node`, or -1 when it does not show.
    [[nodiscard]] int RowOf(TNode node);

    std::vector<TTreeColumn> columns{TTreeColumn{}, TTreeColumn{}, TTreeColumn{}};
    /// Column that absorbs the free width, and whether it does.
    int autoSizeColumn = -1;
    bool autoSizeEnabled = false;
    /// Milliseconds between a click on a focused cell and the start of editing.
    int editDelay = 1000;

private:
    // 36 bytes a node: four links, the index, the name's id, one value word, the type,
    // the flags and the container's layout as read. The first child's `prev` points at the last
    // child, so appending needs no link of its own. Insertions, moves and renumbering deletions
    // only mark the parent's child indices stale; Index() renumbers the list on first read, so that
    // cloning or deleting many siblings one by one stays linear.
    //
    // The value word holds what the node's kind shows: a String's text (a TTextRef), a
    // Number's integer or double, a Boolean's 0 or 1. A record with anything more (values
    // kept from an earlier type, a Number's text) has `extra` set and all its values in
    // m_extras instead, which only such nodes use.
    struct Node {
        TNode parent = kNoNode;
        TNode firstChild = kNoNode;
        TNode prev = kNoNode; // the last sibling when this is the first child
        TNode next = kNoNode;
        std::uint32_t index = 0;
        TNameId name = 0;
        std::uint32_t word[2] = {0, 0}; // 4-byte aligned, so that a node takes 36 bytes
        JsonType type = JsonType::Unknown;
        std::uint8_t isFloat : 1 = 0;
        std::uint8_t isQWord : 1 = 0;
        std::uint8_t numberText : 1 = 0;
        std::uint8_t extra : 1 = 0;
        std::uint8_t childIndicesStale : 1 = 0;
        std::uint8_t initialised : 1 = 0; // a live node; free slots have it clear
        std::uint8_t expanded : 1 = 0;
        std::uint8_t selected : 1 = 0;
        std::uint8_t hidden : 1 = 0;
        std::uint8_t layout : 3 = 0; // a ContainerLayout
    };
    static constexpr std::uint8_t kLayoutMask = 7;
    struct Extra {
        std::int64_t intValue = 0;
        double floatValue = 0.0;
        TTextRef stringValue = 0;
    };
    [[nodiscard]] static std::uint64_t word(const Node& x) noexcept {
        std::uint64_t value = 0;
        std::memcpy(&value, x.word, sizeof value);
        return value;
    }
    static void setWord(Node& x, std::uint64_t value) noexcept {
        std::memcpy(x.word, &value, sizeof value);
    }
    [[nodiscard]] std::string_view nameText(TNameId id) const noexcept { return m_names[id]; }
    /// Gives back what the record of `n` holds beyond its node: its text, its extra values.
    void releaseValue(TNode n) noexcept;
    /// Bytes `n`'s value keeps outside the arena.
    [[nodiscard]] std::uint64_t valueBytes(TNode n) const noexcept;
    /// The values of a record kept in m_extras.
    void readExtra(TNode n, TNodeView& view) const noexcept;
    static constexpr std::size_t kMaxNodes = (std::size_t{1} << 31) - 1;

    /// When `n`'s slot was last freed, in freed slots counted from the start (a Clear
    /// frees every slot at once).
    [[nodiscard]] std::uint64_t freedAt(TNode n) const noexcept {
        return n < m_slotFreedAt.size() ? m_slotFreedAt[n] : m_clearedAt;
    }
    [[nodiscard]] Node& node(TNode n) noexcept { return m_nodes[n]; }
    [[nodiscard]] const Node& node(TNode n) const noexcept { return m_nodes[n]; }
    [[nodiscard]] bool inArena(TNode n) const noexcept { return n < m_nodes.size(); }
    TNode createNode(TNode parent, TNode after);
    TNode allocateNode();
    void linkAfter(TNode n, TNode parent, TNode after) noexcept;
    void unlink(TNode n) noexcept;
    void spliceRun(TNode first, TNode last, TNode parent, TNode after) noexcept;
    void renumberChildren(TNode parent) const noexcept;
    /// Calls `visit` for every node of `top`'s subtree, children before their parent;
    /// `visit` may release the node it is given.
    template <class Visit> void visitPostOrder(TNode top, Visit visit);
    void freeAll();
    void releaseSlot(TNode n);
    /// The node detached runs hang from: outside the tree, under the invisible root.
    TNode limbo();
    void handFocusTo(TNode heir, bool select);
    void setSubtreeExpanded(TNode n, bool expanded);
    [[nodiscard]] bool precedes(TNode a, TNode b) const noexcept;
    void dropSelection(TNode n);
    void rebuildRows();
    /// Moves the rows into a list with room for `room` rows (at least their number).
    void moveRows(std::size_t room);
    void rowsChanged();
    /// Expands every ancestor of `n` (a valid node) below the root, telling the rows once.
    void expandAncestors(TNode n);
    void notifyRowsChanged();
    void notifyNodeChanged(TNode n);

    mutable std::vector<Node> m_nodes; // mutable: Index() renumbers stale lists
    TTextStore m_texts;
    std::unordered_map<TNode, Extra> m_extras;
    // The distinct names by id, their bytes in blocks of the text store (so that views
    // survive the list growing), and the index that finds a name's id.
    std::vector<std::string_view> m_names{std::string_view()};
    MemberNameIndex<> m_nameIndex;
    std::vector<TNode> m_freeSlots;
    ITreeEvents* m_events;
    std::vector<ITreeObserver*> m_observers;
    // When each slot was last freed; empty until the first deletion, so a document that
    // only ever loads pays nothing. Slots beyond its end were last freed by Clear.
    std::vector<std::uint64_t> m_slotFreedAt;
    std::uint64_t m_freeCount = 0;
    std::uint64_t m_clearedAt = 0;
    std::vector<TTreeRow> m_rows;
    std::vector<int> m_rowOf; // per slot, filled on demand from m_rows
    // Selected nodes in no order; entries whose node lost the state stay until compacted.
    std::vector<TNode> m_selection;
    std::size_t m_staleSelections = 0;
    bool m_rowsValid = false;
    bool m_rowOfValid = false;
    bool m_changedInUpdate = false;
    int m_updateCount = 0;
    int m_liveCount = 0;
    int m_detachedCount = 0;
    std::int64_t m_hiddenCount = 0;
    TNode m_limbo = kNoNode;
    TNode m_focused = kNoNode;
    TNodeHandle m_scrollRequest;
};

constexpr std::size_t TTreeControl::NodeBytes() noexcept {
    return sizeof(Node);
}

} // namespace qn
