// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TTreeControl.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <stdexcept>

#include "platform/HugePages.h"

namespace qn {

TTreeControl::TTreeControl(ITreeEvents* events) : m_events(events) {
    static_assert(sizeof(Node) == 36);
    m_nodes.emplace_back();
    m_nodes[0].initialised = 1;
}

// The destructor goes through freeAll, so the event handler hears one treeFreeAll, just as it does
// on Clear.
TTreeControl::~TTreeControl() {
    freeAll();
}

// Null observers and ones already registered are ignored, so each observer hears of each change
// once.
void TTreeControl::AddObserver(ITreeObserver* observer) {
    if (observer != nullptr &&
        std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end()) {
        m_observers.push_back(observer);
    }
}

void TTreeControl::RemoveObserver(ITreeObserver* observer) {
    // Removes every copy of the pointer; a pointer that was never added changes nothing.
    std::erase(m_observers, observer);
}

// --- structure ----------------------------------------------------------------------

TNode TTreeControl::AddChild(TNode parent) {
    // kNoNode stands for the root here, so AddChild(kNoNode) makes a top-level node.
    if (parent == kNoNode) {
        parent = RootNode();
    }
    // The root fails IsValid, so the parent is checked by hand: it must lie in the arena and be
    // initialised. This admits slot 0.
    if (!inArena(parent) || node(parent).initialised == 0) {
        throw std::invalid_argument("AddChild: the parent node does not exist");
    }
    // LastChild is kNoNode for a childless parent, which linkAfter reads as "first child". Either
    // way the new node ends up last.
    return createNode(parent, LastChild(parent));
}

TNode TTreeControl::InsertNodeAfter(TNode n) {
    if (!IsValid(n)) {
        throw std::invalid_argument("InsertNodeAfter: the node does not exist");
    }
    // The new node shares n's parent and sits directly after n. Since n is valid, it is never the
    // root.
    return createNode(node(n).parent, n);
}

TNode TTreeControl::createNode(TNode parent, TNode after) {
    const TNode n = allocateNode();
    linkAfter(n, parent, after);
    Node& created = node(n);
    created.initialised = 1;
    // A node appended at the end gets its index at once, one past its predecessor's, or 0 as first
    // child. For example, appending after a sibling with index 4 gives 5. Inserting before other
    // siblings would shift them, so the parent is only marked stale and Index renumbers on the
    // next read.
    if (created.next == kNoNode) {
        created.index = node(parent).firstChild == n ? 0 : node(created.prev).index + 1;
    } else {
        node(parent).childIndicesStale = 1;
    }
    ++m_liveCount;
    // The handler hears of the node only after it is linked and initialised, so it can already
    // read the node's parent.
    if (m_events != nullptr) {
        m_events->treeInitNode(n);
    }
    rowsChanged();
    return n;
}

TNode TTreeControl::allocateNode() {
    if (!m_freeSlots.empty()) {
        // Freed slots are reused last-freed first. releaseSlot reset the record, so it comes back
        // zeroed.
        const TNode n = m_freeSlots.back();
        m_freeSlots.pop_back();
        return n;
    }
    // size() counts the root, so the limit is checked on the slot count before the push.
    if (m_nodes.size() > kMaxNodes) {
        throw std::length_error("Too many tree nodes");
    }
    m_nodes.emplace_back();
    return static_cast<TNode>(m_nodes.size() - 1);
}

// `after` kNoNode: as the first child.
void TTreeControl::linkAfter(TNode n, TNode parent, TNode after) noexcept {
    // Siblings form a list whose next links end in kNoNode but whose prev links wrap: the first
    // child's prev is the last child, and a lone child's prev is itself. When given, `after` must
    // already be a child of `parent`.
    Node& p = node(parent);
    Node& x = node(n);
    x.parent = parent;
    if (after == kNoNode) {
        const TNode first = p.firstChild;
        x.next = first;
        if (first != kNoNode) {
            // Taking over the old first child's prev keeps the wrap pointing at the last child.
            x.prev = node(first).prev;
            node(first).prev = n;
        } else {
            x.prev = n;
        }
        p.firstChild = n;
    } else {
        const TNode following = node(after).next;
        x.prev = after;
        x.next = following;
        node(after).next = n;
        if (following != kNoNode) {
            node(following).prev = n;
        } else {
            // n becomes the last child, so the first child's wrap link must follow it.
            node(p.firstChild).prev = n;
        }
    }
}

// Leaves the node's parent link, which the free handlers may still read.
void TTreeControl::unlink(TNode n) noexcept {
    Node& x = node(n);
    Node& p = node(x.parent);
    // Removing the first child hands its prev, the last child, on to the new first child and keeps
    // the wrap. Removing the only child leaves firstChild at kNoNode.
    if (p.firstChild == n) {
        p.firstChild = x.next;
        if (x.next != kNoNode) {
            node(x.next).prev = x.prev;
        }
    } else {
        node(x.prev).next = x.next;
        if (x.next != kNoNode) {
            node(x.next).prev = x.prev;
        } else {
            // Removing the last child moves the wrap back to its predecessor.
            node(p.firstChild).prev = x.prev;
        }
    }
    // Clearing both links means a freed or moved node keeps no pointers into its old list.
    x.prev = kNoNode;
    x.next = kNoNode;
}

// Numbers the children 0, 1, 2 in list order and clears the flag, so the cost is paid once per
// change rather than on every Index call.
void TTreeControl::renumberChildren(TNode parent) const noexcept {
    std::uint32_t index = 0;
    for (TNode n = m_nodes[parent].firstChild; n != kNoNode; n = m_nodes[n].next) {
        m_nodes[n].index = index++;
    }
    m_nodes[parent].childIndicesStale = 0;
}

bool TTreeControl::MoveTo(TNode n, TNode after) {
    // IsAncestorOf counts a node as its own ancestor, so this also refuses n == after. It refuses
    // any move into n's own subtree, which would cut that subtree off in a cycle. There is no
    // first-child form: n always lands right after a valid node.
    if (!IsValid(n) || !IsValid(after) || IsAncestorOf(n, after)) {
        return false;
    }
    // Both the old and the new parent get stale indices, because positions shift on both sides.
    node(node(n).parent).childIndicesStale = 1;
    unlink(n);
    linkAfter(n, node(after).parent, after);
    node(node(n).parent).childIndicesStale = 1;
    rowsChanged();
    return true;
}

template <class Visit> void TTreeControl::visitPostOrder(TNode top, Visit visit) {
    // deepestFirst descends only through first children, which gives the first node of a subtree
    // in post-order.
    auto deepestFirst = [this](TNode n) {
        while (node(n).firstChild != kNoNode) {
            n = node(n).firstChild;
        }
        return n;
    };
    TNode n = deepestFirst(top);
    for (;;) {
        // The successor is found before `visit` may release `n`.
        TNode following = kNoNode;
        // The top itself has no successor, so the walk ends after visiting it and never strays
        // into top's siblings. Inside the subtree, a node with a next sibling is followed by that
        // sibling's deepest first descendant; otherwise it is followed by its parent.
        if (n != top) {
            following = node(n).next != kNoNode ? deepestFirst(node(n).next) : node(n).parent;
        }
        visit(n);
        if (following == kNoNode) {
            return;
        }
        n = following;
    }
}

void TTreeControl::DeleteNode(TNode n, bool reindex) {
    if (!IsValid(n)) {
        return;
    }
    // The neighbours are read before unlink clears n's links. They choose the focus heir and
    // decide the reindex case.
    const TNode parent = node(n).parent;
    const TNode next = node(n).next;
    const TNode prev = PrevSibling(n);
    // Unlinking first means the post-order walk below sees a subtree already cut off from its
    // siblings.
    unlink(n);
    bool focusFreed = false;
    bool focusWasSelected = false;
    visitPostOrder(n, [&](TNode x) {
        if (x == m_focused) {
            focusFreed = true;
            // releaseSlot will clear m_focused, so whether the focused node held the selection is
            // recorded now.
            focusWasSelected = node(x).selected != 0;
        }
        if (m_events != nullptr) {
            m_events->treeFreeNode(x);
        }
        m_hiddenCount -= node(x).hidden;
        releaseSlot(x);
    });
    // Deleting the last child leaves the earlier indices correct; otherwise the siblings after it
    // would be off by one. With reindex false the indices stay as they were, which precedes allows
    // for.
    if (reindex && next != kNoNode) {
        node(parent).childIndicesStale = 1;
    }
    if (focusFreed) {
        // The heir is the next sibling, else the previous one, else the parent. A top-level node
        // without siblings hands focus to nothing, since the root cannot hold it. For example,
        // deleting the focused middle child of three focuses the third.
        const TNode heir = next != kNoNode ? next : prev != kNoNode ? prev : parent;
        handFocusTo(heir == RootNode() ? kNoNode : heir, focusWasSelected);
    }
    rowsChanged();
}

TNode TTreeControl::limbo() {
    // The holder of detached runs is made on first use. Its parent link points at the root, but it
    // is in no child list, so walks from the root never reach it. allocateNode does not raise
    // m_liveCount for it.
    if (m_limbo == kNoNode) {
        m_limbo = allocateNode();
        node(m_limbo).initialised = 1;
        node(m_limbo).parent = RootNode();
    }
    return m_limbo;
}

// Moves the siblings `first` .. `last` to after `after` under `parent` (kNoNode: as its
// first children). The tops are renumbered when next read.
void TTreeControl::spliceRun(TNode first, TNode last, TNode parent, TNode after) noexcept {
    // Takes the whole run out in one step, as unlink does for a single node. The links inside the
    // run are untouched.
    Node& from = node(node(first).parent);
    const TNode next = node(last).next;
    if (from.firstChild == first) {
        from.firstChild = next;
        if (next != kNoNode) {
            node(next).prev = node(first).prev;
        }
    } else {
        const TNode prev = node(first).prev;
        node(prev).next = next;
        if (next != kNoNode) {
            node(next).prev = prev;
        } else {
            node(from.firstChild).prev = prev;
        }
    }
    from.childIndicesStale = 1;
    Node& to = node(parent);
    // `following` is the node that will come after `last`: the old first child when prepending,
    // otherwise the node after `after`.
    const TNode following = after == kNoNode ? to.firstChild : node(after).next;
    if (after == kNoNode) {
        // Prepending to an empty list makes the run the whole list, so first's wrap points at
        // last. Otherwise first inherits the old wrap to the last child.
        node(first).prev = following != kNoNode ? node(following).prev : last;
        to.firstChild = first;
    } else {
        node(first).prev = after;
        node(after).next = first;
    }
    node(last).next = following;
    if (following != kNoNode) {
        node(following).prev = last;
    } else {
        // With nothing after the run, last becomes the parent's last child and the wrap moves to
        // it. If the list was empty, to.firstChild is already first here.
        node(to.firstChild).prev = last;
    }
    // Only the tops change parent and their descendants keep theirs, so a splice costs the run's
    // length, not its size.
    for (TNode top = first;; top = node(top).next) {
        node(top).parent = parent;
        if (top == last) {
            break;
        }
    }
    to.childIndicesStale = 1;
}

TDetachedRun TTreeControl::Detach(TNode first, TNode last) {
    TDetachedRun run{first, last, 0, 0};
    // The run must be attached and both ends must share a parent. Whether last actually follows
    // first is found during the walk.
    if (!IsAttached(first) || !IsValid(last) || node(first).parent != node(last).parent) {
        throw std::invalid_argument("Detach: not a run of siblings in the tree");
    }
    const TNode parent = node(first).parent;
    const TNode next = node(last).next;
    const TNode prev = PrevSibling(first);
    bool focusTaken = false;
    bool focusWasSelected = false;
    for (TNode top = first;;) {
        // end is the first node after top's subtree in pre-order, so the inner loop covers top and
        // all its descendants.
        const TNode end = GetNextSkippingChildren(top);
        for (TNode x = top; x != end; x = GetNext(x)) {
            ++run.nodes;
            run.valueBytes += valueBytes(x);
            Node& n = node(x);
            run.hidden += n.hidden;
            if (x == m_focused) {
                focusTaken = true;
                focusWasSelected = n.selected != 0;
                // The focused node leaves the tree, so focus is cleared now and handed on after
                // the splice.
                m_focused = kNoNode;
            }
            if (n.selected != 0) {
                dropSelection(x);
            }
        }
        if (top == last) {
            break;
        }
        top = node(top).next;
        // Running off the end of the sibling list means last did not come after first.
        if (top == kNoNode) {
            throw std::invalid_argument("Detach: not a run of siblings in the tree");
        }
    }
    const TNode holder = limbo();
    // The run goes to the end of the holder's children, after any run detached earlier.
    spliceRun(first, last, holder, LastChild(holder));
    m_detachedCount += static_cast<int>(run.nodes);
    // Hidden nodes in the holder leave m_hiddenCount, so that count covers only attached nodes;
    // Attach adds them back.
    m_hiddenCount -= run.hidden;
    if (focusTaken) {
        const TNode heir = next != kNoNode ? next : prev != kNoNode ? prev : parent;
        handFocusTo(heir == RootNode() ? kNoNode : heir, focusWasSelected);
    }
    rowsChanged();
    return run;
}

void TTreeControl::Attach(const TDetachedRun& run, TNode parent, TNode after) {
    if (parent == kNoNode) {
        parent = RootNode();
    }
    // The run's first node must sit directly under the holder, and the target must be an
    // initialised node other than the holder. If `after` is given, it must be a child of that
    // parent. Unlike AddChild, kNoNode as `after` prepends the run.
    if (!IsValid(run.first) || node(run.first).parent != m_limbo || !inArena(parent) ||
        node(parent).initialised == 0 || parent == m_limbo ||
        (after != kNoNode && (!IsValid(after) || node(after).parent != parent))) {
        throw std::invalid_argument("Attach: no such run or place");
    }
    spliceRun(run.first, run.last, parent, after);
    // run.nodes and run.hidden come from Detach, so the counts stay right only when the run comes
    // back with the figures Detach returned.
    m_detachedCount -= static_cast<int>(run.nodes);
    m_hiddenCount += run.hidden;
    rowsChanged();
}

void TTreeControl::FreeDetached(const TDetachedRun& run) {
    // A run whose first node is no longer directly under the holder is left alone.
    if (!IsValid(run.first) || node(run.first).parent != m_limbo) {
        return;
    }
    for (TNode top = run.first;;) {
        // The next top is read before unlink clears the links and before the walk frees the node.
        const TNode next = node(top).next;
        const bool lastTop = top == run.last;
        unlink(top);
        visitPostOrder(top, [this](TNode x) {
            if (m_events != nullptr) {
                m_events->treeFreeNode(x);
            }
            releaseSlot(x);
            // m_hiddenCount is not lowered here, because Detach already took the run's hidden
            // nodes out of it.
            --m_detachedCount;
        });
        if (lastTop) {
            return;
        }
        top = next;
    }
}

bool TTreeControl::IsAttached(TNode n) const noexcept {
    if (!IsValid(n)) {
        return false;
    }
    // Climbs to the root; passing through the holder, or starting at it, means detached. The cost
    // is the node's depth.
    while (n != RootNode()) {
        if (n == m_limbo) {
            return false;
        }
        n = node(n).parent;
    }
    return true;
}

void TTreeControl::releaseSlot(TNode n) {
    // Selection and focus are dropped while the record still holds its flags, before the record is
    // wiped.
    if (node(n).selected != 0) {
        dropSelection(n);
    }
    if (n == m_focused) {
        m_focused = kNoNode;
    }
    releaseValue(n);
    // Resetting the record clears initialised, so IsValid rejects the slot from now on.
    node(n) = Node{};
    // The stamp table grows lazily. Slots never freed since the last full clear get m_clearedAt.
    if (m_slotFreedAt.size() < m_nodes.size()) {
        m_slotFreedAt.resize(m_nodes.size(), m_clearedAt);
    }
    // Each free takes a fresh stamp, so a handle made before the free no longer matches once the
    // slot is reused.
    m_slotFreedAt[n] = ++m_freeCount;
    m_freeSlots.push_back(n);
    --m_liveCount;
}

void TTreeControl::handFocusTo(TNode heir, bool select) {
    m_focused = heir;
    if (heir == kNoNode) {
        return;
    }
    // The heir is selected only if the node that lost focus was selected, so the selection moves
    // along with the focus.
    if (select && node(heir).selected == 0) {
        node(heir).selected = 1;
        m_selection.push_back(heir);
    }
    notifyNodeChanged(heir);
}

void TTreeControl::Reindex(TNode parent) {
    if (parent == kNoNode) {
        parent = RootNode();
    }
    if (!inArena(parent) || node(parent).initialised == 0 || node(parent).firstChild == kNoNode) {
        return;
    }
    // Only the indices are dirty, so the row cache stays valid and observers are told without
    // rowsChanged.
    node(parent).childIndicesStale = 1;
    // The rows stay; the name cells show the new positions.
    notifyRowsChanged();
}

void TTreeControl::Reserve(std::size_t count) {
    // This is the count of slots in use, root included, plus the new ones, with free slots reused
    // first. For example, 100 slots with 10 free and count 50 gives 140: ten slots are reused and
    // forty appended.
    const std::size_t wanted = m_nodes.size() - m_freeSlots.size() + count;
    if (wanted > m_nodes.capacity()) {
        m_nodes.reserve(wanted);
        // The advice covers the whole buffer, since reserve may have moved it.
        AdviseHugePages(m_nodes.data(), m_nodes.capacity() * sizeof(Node));
    }
}

void TTreeControl::ReleaseFreeTail() {
    std::size_t end = m_nodes.size();
    // Trailing uninitialised slots are dropped. end > 1 keeps the root, and an existing holder is
    // initialised, so it stays.
    while (end > 1 && m_nodes[end - 1].initialised == 0) {
        --end;
    }
    // Moving the nodes that stay costs their copy: only worth it for a large free part.
    if (m_nodes.capacity() - end < std::max<std::size_t>(end / 4, std::size_t{1} << 16)) {
        // Returns while the spare room is under a quarter of the kept slots or under 65,536. For
        // example, with end at 1,000,000 it needs 250,000 spare slots; with end at 100,000 the
        // floor of 65,536 applies.
        return;
    }
    // Free slots past the new end would point outside the arena once it shrinks.
    std::erase_if(m_freeSlots, [end](TNode n) { return n >= end; });
    m_freeSlots.shrink_to_fit();
    m_nodes.resize(end);
    m_nodes.shrink_to_fit();
    AdviseHugePages(m_nodes.data(), m_nodes.capacity() * sizeof(Node));
    // A slot made again beyond the end reads m_clearedAt: a handle taken on the node it
    // held before must not resolve to the new one.
    m_slotFreedAt.resize(end, m_clearedAt);
    m_slotFreedAt.shrink_to_fit();
    m_clearedAt = ++m_freeCount;
    // m_rowOf is indexed by slot, so the entries past the end are dropped along with those slots.
    if (m_rowOf.size() > end) {
        m_rowOf.resize(end);
        m_rowOf.shrink_to_fit();
    }
}

void TTreeControl::Clear() {
    freeAll();
    rowsChanged();
}

// No node is visited: the records own nothing the text store and the side tables do not
// give back whole.
void TTreeControl::freeAll() {
    if (m_events != nullptr) {
        // One treeFreeAll replaces a treeFreeNode per node. The handler must drop everything it
        // holds for this tree.
        m_events->treeFreeAll();
    }
    // resize(1) keeps the root slot and the buffer's capacity.
    m_nodes.resize(1);
    m_texts.Clear();
    m_extras.clear();
    // Entry 0 of m_names stays; InternName returns it for the empty name.
    m_names.resize(1);
    m_nameIndex = MemberNameIndex<>();
    m_slotFreedAt.clear();
    // A fresh m_clearedAt, with the stamp table emptied, gives every slot a stamp newer than any
    // handle holds, so no handle from before the clear resolves.
    m_clearedAt = ++m_freeCount;
    // The root's links and flag are reset by hand, since resize(1) keeps the old root record.
    m_nodes[0].firstChild = kNoNode;
    m_nodes[0].childIndicesStale = 0;
    m_freeSlots.clear();
    m_selection.clear();
    m_staleSelections = 0;
    m_rowOf.clear();
    m_focused = kNoNode;
    m_liveCount = 0;
    m_detachedCount = 0;
    m_hiddenCount = 0;
    // The holder's slot went with the arena, so the next Detach makes a new one.
    m_limbo = kNoNode;
}

// --- update bracket -----------------------------------------------------------------

void TTreeControl::EndUpdate() {
    // Extra calls are ignored, so the count never wraps below zero.
    if (m_updateCount == 0) {
        return;
    }
    // Only the outermost end reports, and it reports once as a row change that stands for every
    // row and node change made inside the bracket.
    if (--m_updateCount == 0 && m_changedInUpdate) {
        m_changedInUpdate = false;
        notifyRowsChanged();
    }
}

// --- links --------------------------------------------------------------------------

TNode TTreeControl::Parent(TNode n) const noexcept {
    return inArena(n) ? node(n).parent : kNoNode;
}

TNode TTreeControl::FirstChild(TNode n) const noexcept {
    return inArena(n) ? node(n).firstChild : kNoNode;
}

TNode TTreeControl::LastChild(TNode n) const noexcept {
    const TNode first = FirstChild(n);
    // The first child's prev is the last child, so no walk is needed.
    return first == kNoNode ? kNoNode : node(first).prev;
}

TNode TTreeControl::NextSibling(TNode n) const noexcept {
    return inArena(n) ? node(n).next : kNoNode;
}

TNode TTreeControl::PrevSibling(TNode n) const noexcept {
    // The first child's prev wraps to the last child, so it must not be returned as a predecessor.
    if (!IsValid(n) || node(node(n).parent).firstChild == n) {
        return kNoNode;
    }
    return node(n).prev;
}

int TTreeControl::ChildCount(TNode n) const noexcept {
    if (!inArena(n)) {
        return 0;
    }
    // Counts by walking the list, so the cost is the number of children.
    int count = 0;
    for (TNode c = node(n).firstChild; c != kNoNode; c = node(c).next) {
        ++count;
    }
    return count;
}

int TTreeControl::Index(TNode n) const noexcept {
    if (!IsValid(n)) {
        // The root reports 0; any other invalid node reports -1.
        return n == RootNode() ? 0 : -1;
    }
    // Renumbers the siblings only when a change left them stale, so even a const call can pay this
    // cost.
    if (node(node(n).parent).childIndicesStale != 0) {
        renumberChildren(node(n).parent);
    }
    return static_cast<int>(node(n).index);
}

int TTreeControl::Level(TNode n) const noexcept {
    if (!IsValid(n)) {
        return -1;
    }
    // Starting at -1 makes top-level nodes level 0. For example, a grandchild of a top-level node
    // climbs three links and returns 2.
    int level = -1;
    for (; n != RootNode(); n = node(n).parent) {
        ++level;
    }
    return level;
}

TNode TTreeControl::GetNext(TNode n) const noexcept {
    if (n == RootNode()) {
        return GetFirst();
    }
    // This is the pre-order successor: the first child if there is one, otherwise the first node
    // after the subtree.
    if (IsValid(n) && node(n).firstChild != kNoNode) {
        return node(n).firstChild;
    }
    return GetNextSkippingChildren(n);
}

TNode TTreeControl::GetNextSkippingChildren(TNode n) const noexcept {
    if (!IsValid(n)) {
        return kNoNode;
    }
    // Climbs until some ancestor has a next sibling. Reaching the root means n was in the last
    // branch, so the walk ends.
    for (; n != RootNode(); n = node(n).parent) {
        if (node(n).next != kNoNode) {
            return node(n).next;
        }
    }
    return kNoNode;
}

bool TTreeControl::IsAncestorOf(TNode ancestor, TNode n) const noexcept {
    if (!IsValid(n)) {
        return false;
    }
    // The test is inclusive: a node counts as its own ancestor, and the root is an ancestor of
    // every attached node.
    for (;; n = node(n).parent) {
        if (n == ancestor) {
            return true;
        }
        if (n == RootNode()) {
            return false;
        }
    }
}

bool TTreeControl::IsValid(TNode n) const noexcept {
    return n != RootNode() && inArena(n) && node(n).initialised != 0;
}

// --- handles ------------------------------------------------------------------------

TNodeHandle TTreeControl::Handle(TNode n) const noexcept {
    // A handle pairs the slot with its free stamp; an invalid node gives the empty handle.
    return IsValid(n) ? TNodeHandle{n, freedAt(n)} : TNodeHandle{};
}

TNode TTreeControl::Resolve(TNodeHandle handle) const noexcept {
    // The stamp must match, which refuses a freed and reused slot. Detached nodes are refused too,
    // and the climb is skipped while nothing is detached.
    return IsValid(handle.node) && freedAt(handle.node) == handle.freedAt &&
                   (m_detachedCount == 0 || IsAttached(handle.node))
               ? handle.node
               : kNoNode;
}

// --- records ------------------------------------------------------------------------

void TTreeControl::readExtra(TNode n, TNodeView& view) const noexcept {
    // The node's extra flag must be set, because the map entry is read without a check.
    const Extra& extra = m_extras.find(n)->second;
    view.intValue = extra.intValue;
    view.floatValue = extra.floatValue;
    view.stringValue = TTextStore::View(&extra.stringValue);
}

namespace {

// Whether the node's word can hold all of `data`: the fields its kind does not show have
// their first values.
bool fitsOneWord(const TNodeView& data) noexcept {
    const bool noInt = data.intValue == 0;
    // bit_cast tests the bits, so only +0.0 counts as empty; -0.0 or a NaN needs the side record.
    const bool noFloat = std::bit_cast<std::uint64_t>(data.floatValue) == 0;
    const bool noText = data.stringValue.empty();
    // A string keeps its text in the word, so any int or float forces the side record. A number
    // keeps its int or float there and must carry no text and none of the other kind. For example,
    // a float Number with intValue 7 does not fit.
    switch (data.jsonType) {
    case JsonType::String:
        return noInt && noFloat;
    case JsonType::Number:
        return noText && (data.isFloat ? noInt : noFloat);
    case JsonType::Boolean:
        return noText && noFloat;
    default:
        return noInt && noFloat && noText;
    }
}

} // namespace

void TTreeControl::SetData(TNode n, const TNodeView& data) {
    // Everything that can fail comes first, so that a failure leaves the record whole.
    const TNameId name = InternName(data.name);
    const bool extra = !fitsOneWord(data);
    std::uint64_t value = 0;
    // The side record holds int, float and text together. Its text is stored first because
    // data.stringValue may view this node's current text, which the releases below free.
    if (extra) {
        const TTextRef text = m_texts.Store(data.stringValue); // before the view's bytes go
        Extra* slot = nullptr;
        try {
            // operator[] may allocate. If it throws, the new text is given back and the node keeps
            // its old value.
            slot = &m_extras[n];
        } catch (...) {
            m_texts.Release(text);
            throw;
        }
        // A node that already has a side record reuses its entry and frees only its old text.
        // Otherwise the word's old value is released, which gives back a string's text.
        if (node(n).extra != 0) {
            m_texts.Release(slot->stringValue);
        } else {
            releaseValue(n);
        }
        *slot = Extra{data.intValue, data.floatValue, text};
    } else {
        switch (data.jsonType) {
        case JsonType::String:
            value = m_texts.Store(data.stringValue);
            break;
        case JsonType::Number:
            value = data.isFloat ? std::bit_cast<std::uint64_t>(data.floatValue)
                                 : static_cast<std::uint64_t>(data.intValue);
            break;
        case JsonType::Boolean:
            value = static_cast<std::uint64_t>(data.intValue);
            break;
        default:
            break;
        }
        // The old value is released after the new text is stored, for the same reason as above.
        // For a node with a side record this also erases its map entry.
        releaseValue(n);
    }
    Node& x = node(n);
    x.name = name;
    x.type = data.jsonType;
    x.isFloat = data.isFloat ? 1 : 0;
    x.isQWord = data.isQWord ? 1 : 0;
    x.numberText = data.numberText ? 1 : 0;
    // Bits outside kLayoutMask are dropped.
    x.layout = static_cast<std::uint8_t>(data.layout) & kLayoutMask;
    x.extra = extra ? 1 : 0;
    // For a side-record node the word stays 0.
    setWord(x, value);
}

std::uint64_t TTreeControl::valueBytes(TNode n) const noexcept {
    const Node& x = node(n);
    // Estimates the memory held by the value, for Detach's run.valueBytes. Numbers and booleans
    // kept in the word count as 0.
    if (x.extra != 0) {
        const auto found = m_extras.find(n);
        // The map's node: the pair and about two links.
        return sizeof(*found) + 2 * sizeof(void*) +
               TTextStore::HeldBytes(&found->second.stringValue);
    }
    return x.type == JsonType::String ? TTextStore::HeldBytes(x.word) : 0;
}

void TTreeControl::releaseValue(TNode n) noexcept {
    // Type and flags are left as they are, and the word ends at 0.
    Node& x = node(n);
    if (x.extra != 0) {
        const auto found = m_extras.find(n);
        m_texts.Release(found->second.stringValue);
        m_extras.erase(found);
        x.extra = 0;
    } else if (x.type == JsonType::String) {
        m_texts.Release(word(x));
    }
    setWord(x, 0);
}

void TTreeControl::SetNewInteger(TNode n, std::int64_t value, bool qword) noexcept {
    // Writes only the word and isQWord; type, isFloat and any text held stay as they are.
    Node& x = node(n);
    x.isQWord = qword ? 1 : 0;
    setWord(x, static_cast<std::uint64_t>(value));
}

void TTreeControl::SetNewFloat(TNode n, double value) noexcept {
    // Sets isFloat and the word only; the type and any text held stay untouched.
    Node& x = node(n);
    x.isFloat = 1;
    setWord(x, std::bit_cast<std::uint64_t>(value));
}

void TTreeControl::SetNumberText(TNode n, std::string_view text) {
    // With non-empty text a Number no longer fits one word, since fitsOneWord needs noText.
    // SetData therefore moves the node to a side record that keeps both the number and its text.
    TTreeData data(Data(n));
    data.stringValue = text;
    data.numberText = true;
    SetData(n, data);
}

TTreeControl::TNameId TTreeControl::InternName(std::string_view name) {
    // Id 0 is kept for the empty name, and freeAll leaves m_names at that one entry.
    if (name.empty()) {
        return 0;
    }
    // The index is set up on first use, including after freeAll replaced it.
    if (m_nameIndex.Empty()) {
        m_nameIndex.Reset(0);
    }
    const std::size_t hash = MemberNameHash(name);
    // The lookup compares against stored names through the id-to-name callback, so two names with
    // the same hash are told apart.
    const TNameId found =
        m_nameIndex.Find(name, hash, [this](TNameId id) noexcept { return m_names[id]; });
    if (found != MemberNameIndex<>::kNone) {
        return found;
    }
    // Ids stay below kNone, so a real id never equals the not-found value.
    if (m_names.size() >= MemberNameIndex<>::kNone) {
        throw std::length_error("Too many distinct member names");
    }
    const TTextRef text = m_texts.Store(name, false); // a failure below leaves it to Clear
    m_names.push_back(TTextStore::View(&text));
    const auto id = static_cast<TNameId>(m_names.size() - 1);
    try {
        m_nameIndex.Add(id, hash);
    } catch (...) {
        // The name's text stays in the store; only the table entry is taken back so that ids and
        // index agree.
        m_names.pop_back();
        throw;
    }
    return id;
}

// --- states -------------------------------------------------------------------------

void TTreeControl::SetExpanded(TNode n, bool expanded) {
    // The root is accepted here, unlike in IsValid. Setting the current state again does nothing.
    if (!inArena(n) || node(n).initialised == 0 || (node(n).expanded != 0) == expanded) {
        return;
    }
    node(n).expanded = expanded ? 1 : 0;
    // The invisible root's children always show; a leaf has no rows to open.
    if (n != RootNode() && node(n).firstChild != kNoNode) {
        rowsChanged();
    }
}

bool TTreeControl::Selected(TNode n) const noexcept {
    return inArena(n) && node(n).selected != 0;
}

void TTreeControl::SetSelected(TNode n, bool selected) {
    if (!IsValid(n) || (node(n).selected != 0) == selected) {
        return;
    }
    if (selected) {
        node(n).selected = 1;
        // m_selection lists candidates, not the exact set. Node flags are the truth, and
        // dropSelection sweeps the entries lazily.
        m_selection.push_back(n);
    } else {
        dropSelection(n);
    }
    notifyNodeChanged(n);
}

// The entry stays in m_selection; once most entries are stale they are swept out (a
// slot reused and selected again can appear twice, which the sweep also removes).
void TTreeControl::dropSelection(TNode n) {
    node(n).selected = 0;
    ++m_staleSelections;
    // For example, 40 entries with 21 dropped are swept, while 10 dropped ones wait until there
    // are more than 16. After a sweep the list is in slot order, not selection order.
    if (m_staleSelections > 16 && m_staleSelections * 2 > m_selection.size()) {
        std::erase_if(m_selection, [this](TNode x) { return !IsValid(x) || !Selected(x); });
        std::sort(m_selection.begin(), m_selection.end());
        m_selection.erase(std::unique(m_selection.begin(), m_selection.end()), m_selection.end());
        m_staleSelections = 0;
    }
}

void TTreeControl::ClearSelection() {
    std::vector<TNode> selection;
    // m_selection is emptied before any observer is told. A duplicate entry is notified once,
    // because its flag is cleared at the first entry.
    selection.swap(m_selection);
    m_staleSelections = 0;
    for (const TNode n : selection) {
        if (IsValid(n) && node(n).selected != 0) {
            node(n).selected = 0;
            notifyNodeChanged(n);
        }
    }
}

TNode TTreeControl::GetFirstSelected() const noexcept {
    TNode first = kNoNode;
    for (const TNode n : m_selection) {
        // Entries are in no useful order, so each candidate is compared by document order. n !=
        // first skips repeats of the current best, since precedes needs two different nodes.
        if (n != first && IsValid(n) && node(n).selected != 0 &&
            (first == kNoNode || precedes(n, first))) {
            first = n;
        }
    }
    return first;
}

// Document order of two different live nodes, without trusting indices (they may be
// stale after a bulk deletion).
bool TTreeControl::precedes(TNode a, TNode b) const noexcept {
    TNode x = a;
    TNode y = b;
    // Lifting the deeper node to the other's level first reduces the question to two nodes at
    // equal depth.
    int levelX = Level(a);
    int levelY = Level(b);
    for (; levelX > levelY; --levelX) {
        x = node(x).parent;
    }
    for (; levelY > levelX; --levelY) {
        y = node(y).parent;
    }
    if (x == y) {
        // x was left unlifted only if a was the shallower node; then a is an ancestor of b and
        // comes first.
        return x == a; // one lies above the other
    }
    // Climbs both in step until they are siblings under one parent.
    while (node(x).parent != node(y).parent) {
        x = node(x).parent;
        y = node(y).parent;
    }
    // Siblings: walk forward from both; the walk that meets the other decides.
    for (TNode fromX = x, fromY = y;;) {
        // The alternating steps stop after about twice the shorter distance. Reaching the end of
        // the list proves that the other node lies behind.
        fromX = node(fromX).next;
        if (fromX == y) {
            return true;
        }
        if (fromX == kNoNode) {
            return false;
        }
        fromY = node(fromY).next;
        if (fromY == x) {
            return false;
        }
        if (fromY == kNoNode) {
            return true;
        }
    }
}

void TTreeControl::SetHidden(TNode n, bool hidden) {
    if (!IsValid(n) || (node(n).hidden != 0) == hidden) {
        return;
    }
    node(n).hidden = hidden ? 1 : 0;
    // m_hiddenCount counts hidden attached nodes, which rebuildRows uses to size its list.
    m_hiddenCount += hidden ? 1 : -1;
    rowsChanged();
}

void TTreeControl::expandAncestors(TNode n) {
    bool opened = false;
    // Opens every collapsed ancestor, excluding the root, whose children always show.
    for (TNode p = node(n).parent; p != RootNode(); p = node(p).parent) {
        opened = opened || node(p).expanded == 0;
        node(p).expanded = 1;
    }
    if (opened) {
        rowsChanged();
    }
}

void TTreeControl::SetFocusedNode(TNode n) {
    if (n != kNoNode && !IsValid(n)) {
        return;
    }
    if (n != kNoNode) {
        // Ancestors are expanded even when n already has focus, so its row becomes visible again.
        expandAncestors(n);
    }
    const TNode old = m_focused;
    if (old == n) {
        return;
    }
    m_focused = n;
    if (old != kNoNode) {
        notifyNodeChanged(old);
    }
    if (n != kNoNode) {
        notifyNodeChanged(n);
    }
}

void TTreeControl::ScrollIntoView(TNode n) {
    if (!IsValid(n)) {
        return;
    }
    expandAncestors(n);
    // A handle is stored rather than the node, so a node freed before the view asks yields kNoNode
    // instead of a reused slot.
    m_scrollRequest = Handle(n);
    notifyNodeChanged(n);
}

TNode TTreeControl::TakeScrollRequest() noexcept {
    // The request is taken once: it is cleared whether or not it still resolves.
    const TNode n = Resolve(m_scrollRequest);
    m_scrollRequest = {};
    return n;
}

void TTreeControl::FullExpand(TNode n) {
    setSubtreeExpanded(n, true);
}

void TTreeControl::FullCollapse(TNode n) {
    setSubtreeExpanded(n, false);
}

void TTreeControl::setSubtreeExpanded(TNode n, bool expanded) {
    // kNoNode and the root both mean the whole tree.
    if ((n == kNoNode || n == RootNode()) && m_detachedCount > 0) {
        // Detached nodes keep the states they had, to come back with them.
        for (TNode x = GetFirst(); x != kNoNode; x = GetNext(x)) {
            node(x).expanded = expanded;
        }
    } else if (n == kNoNode || n == RootNode()) {
        // With nothing detached, a linear scan of the arena sets every initialised slot besides
        // the root and avoids the pointer walk.
        for (std::size_t i = 1; i < m_nodes.size(); ++i) {
            if (m_nodes[i].initialised != 0) {
                m_nodes[i].expanded = expanded;
            }
        }
    } else if (IsValid(n)) {
        // Covers n and its descendants in pre-order, up to the first node after its subtree.
        const TNode end = GetNextSkippingChildren(n);
        for (TNode x = n; x != end; x = GetNext(x)) {
            node(x).expanded = expanded;
        }
    } else {
        // An unknown node changes nothing and notifies nothing.
        return;
    }
    rowsChanged();
}

// --- cells and the view -------------------------------------------------------------

void TTreeControl::SetText(TNode n, int column, std::string_view text) {
    if (!IsValid(n)) {
        return;
    }
    // The text goes to the event handler; the tree keeps no cell text itself and only redraws the
    // node.
    if (m_events != nullptr) {
        m_events->treeNewText(n, column, text);
    }
    InvalidateNode(n);
}

void TTreeControl::InvalidateNode(TNode n) {
    if (IsValid(n)) {
        notifyNodeChanged(n);
    }
}

const std::vector<TTreeRow>& TTreeControl::VisibleRows() {
    if (!m_rowsValid) {
        rebuildRows();
    }
    return m_rows;
}

// Walks only into expanded nodes, so collapsed subtrees cost one step each.
void TTreeControl::rebuildRows() {
    m_rows.clear();
    m_rowOfValid = false;
    // Room for every node that can show, so that the list never grows by copying: only
    // the part filled is ever touched.
    const auto bound =
        static_cast<std::size_t>(static_cast<std::int64_t>(TotalCount()) - m_hiddenCount) + 1;
    // The bound is TotalCount minus the hidden nodes, plus one. For example, 1,000 with 200 hidden
    // leaves room for 801 rows.
    if (m_rows.capacity() < bound) {
        moveRows(bound);
    }
    // A pre-order walk from the first top-level node; depth counts levels below the top, so the
    // climb stops at the top level.
    TNode n = node(RootNode()).firstChild;
    int depth = 0;
    while (n != kNoNode) {
        const Node& x = node(n);
        // A hidden node gets no row, but the walk still enters it when it is expanded, so its
        // children can show.
        if (x.hidden == 0) {
            m_rows.push_back(TTreeRow{n});
        }
        if (x.expanded != 0 && x.firstChild != kNoNode) {
            n = x.firstChild;
            ++depth;
            continue;
        }
        // Climbs out of finished branches. At depth 0 with no next sibling, n becomes kNoNode and
        // the walk ends.
        while (node(n).next == kNoNode && depth > 0) {
            n = node(n).parent;
            --depth;
        }
        n = node(n).next;
    }
    // Rows are view memory: after a collapse give back what is not used.
    if (m_rows.capacity() > m_rows.size() + m_rows.size() / 4 + 1024) {
        // Shrinks when the spare room exceeds a quarter of the rows plus 1,024. For example,
        // 10,000 rows held in room for 20,000 move into room for 10,000.
        moveRows(m_rows.size());
    }
    m_rowsValid = true;
}

void TTreeControl::moveRows(std::size_t room) {
    // The new list is advised for huge pages before anything is copied into it, so that
    // millions of rows are touched with one page fault per 2 MiB.
    std::vector<TTreeRow> moved;
    moved.reserve(room);
    AdviseHugePages(moved.data(), moved.capacity() * sizeof(TTreeRow));
    moved.insert(moved.end(), m_rows.begin(), m_rows.end());
    m_rows.swap(moved);
}

int TTreeControl::RowOf(TNode n) {
    const std::vector<TTreeRow>& rows = VisibleRows();
    if (!m_rowOfValid) {
        // The table is indexed by slot and grows to the arena's size. The advice comes after
        // reserve and before resize fills the pages, and new entries start at -1.
        if (m_rowOf.size() < m_nodes.size()) {
            m_rowOf.reserve(m_nodes.size());
            AdviseHugePages(m_rowOf.data(), m_rowOf.capacity() * sizeof(int));
            m_rowOf.resize(m_nodes.size(), -1);
        }
        // Old entries are not cleared between builds; the check below catches them.
        for (std::size_t r = 0; r < rows.size(); ++r) {
            m_rowOf[rows[r].node] = static_cast<int>(r);
        }
        m_rowOfValid = true;
    }
    // A slot beyond the table cannot have a row.
    if (n >= m_rowOf.size()) {
        return -1;
    }
    // Entries of nodes that no longer show are stale; the row itself confirms a hit.
    const int row = m_rowOf[n];
    const auto index = static_cast<std::size_t>(row);
    // For example, a node once at row 5 that is now collapsed away still maps to 5, but rows[5]
    // holds another node, so -1 is returned.
    return row >= 0 && index < rows.size() && rows[index].node == n ? row : -1;
}

void TTreeControl::rowsChanged() {
    // Drops both caches, so the next VisibleRows or RowOf rebuilds them.
    m_rowsValid = false;
    m_rowOfValid = false;
    notifyRowsChanged();
}

void TTreeControl::notifyRowsChanged() {
    // Inside an update bracket a change is only recorded, and EndUpdate reports it once.
    if (m_updateCount > 0) {
        m_changedInUpdate = true;
        return;
    }
    // The index loop reads size and data on each pass, so an observer added from a callback leaves
    // no dangling iterator.
    for (std::size_t i = 0; i < m_observers.size(); ++i) {
        m_observers[i]->treeRowsChanged();
    }
}

void TTreeControl::notifyNodeChanged(TNode n) {
    // A node change inside a bracket is reported as a rows change when the bracket ends.
    if (m_updateCount > 0) {
        m_changedInUpdate = true;
        return;
    }
    for (std::size_t i = 0; i < m_observers.size(); ++i) {
        m_observers[i]->treeNodeChanged(n);
    }
}

} // namespace qn
