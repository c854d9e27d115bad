// SPDX-License-Identifier: GPL-3.0-or-later
// The check that an object's member names are not repeated, shared by the value tree
// (TJSONObject), the node builder and the writer of a document's text.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace qn {

/// The keyed hash (per process) of member names, for tables that input fills: SipHash-1-3
/// under a key drawn at the first call, so that no file can be made to collide in it.
[[nodiscard]] std::size_t MemberNameHash(std::string_view name) noexcept;

/// A new member name is compared one by one with up to this many earlier names of its
/// object; an object with more names looks it up in a MemberNameIndex. Below it the scan
/// is quicker than hashing the name, and it needs no memory. Measured on the benchmarks
/// (bench/README.md, "The repeated-name check").
inline constexpr std::size_t kNameScanLimit = 48;

/// Whether the next name of an object that has `names` names is looked up in an index.
[[nodiscard]] constexpr bool NameIndexPays(std::size_t names) noexcept {
    return names > kNameScanLimit;
}

/// The member names of one object: open addressing over member ids (a position, a node:
/// any number but kNone) keyed with MemberNameHash, at most half full. It holds the ids
/// and 32 bits of their names' hashes; the names stay where the caller keeps them, and a
/// lookup reads one (`nameOf(id)`, noexcept) only when its hash matches.
template <template <class> class Allocator = std::allocator> class MemberNameIndex {
public:
    using Id = std::uint32_t;
    static constexpr Id kNone = 0xFFFFFFFFu;

    /// True until Reset: such an index answers nothing.
    [[nodiscard]] bool Empty() const noexcept { return m_slots.empty(); }

    /// Drops every entry and makes room for `names` names before the index grows.
    void Reset(std::size_t names) {
        std::size_t size = kMinSlots;
        while (size < names * 2) {
            size *= 2;
        }
        m_slots.assign(size, Slot{kNone, 0});
        m_count = 0;
    }

    /// The entered id named `name`, whose MemberNameHash is `hash`, or kNone. Not Empty().
    template <class NameOf>
    [[nodiscard]] Id Find(std::string_view name, std::size_t hash, const NameOf& nameOf) const {
        const auto key = static_cast<std::uint32_t>(hash);
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = key & mask;; i = (i + 1) & mask) {
            const Slot slot = m_slots[i];
            if (slot.id == kNone || (slot.key == key && nameOf(slot.id) == name)) {
                return slot.id;
            }
        }
    }

    /// Enters `id`, whose name's MemberNameHash is `hash` and which is not entered yet. At
    /// half full the index doubles; when memory for that runs out it throws std::bad_alloc
    /// and stays as it was. Not Empty().
    void Add(Id id, std::size_t hash) {
        if ((m_count + 1) * 2 > m_slots.size()) {
            Slots larger(m_slots.size() * 2, Slot{kNone, 0}, m_slots.get_allocator());
            for (const Slot& slot : m_slots) {
                if (slot.id != kNone) {
                    place(larger, slot);
                }
            }
            m_slots.swap(larger);
        }
        place(m_slots, Slot{id, static_cast<std::uint32_t>(hash)});
        ++m_count;
    }

private:
    struct Slot {
        Id id;
        std::uint32_t key; // the low half of the name's hash
    };
    using Slots = std::vector<Slot, Allocator<Slot>>;
    // Room for twice the names a scan takes, so an index that starts there does not grow
    // at once.
    static constexpr std::size_t kMinSlots = std::bit_ceil(4 * kNameScanLimit);

    // `table`, not `slots`: Qt defines that word, and the tree's header brings this one
    // into the view's files.
    static void place(Slots& table, Slot slot) noexcept {
        const std::size_t mask = table.size() - 1;
        std::size_t i = slot.key & mask;
        while (table[i].id != kNone) {
            i = (i + 1) & mask;
        }
        table[i] = slot;
    }

    Slots m_slots;
    std::size_t m_count = 0;
};

} // namespace qn
