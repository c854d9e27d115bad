// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "json/NameIndex.h"

namespace qn {

/// The repeated-name check of a walk through a tree's nested objects by name id (a tree
/// stores each distinct name once, so equal names have equal ids): the member ids of every
/// open object, innermost last. Up to kNameScanLimit members an object's ids are scanned;
/// beyond, they move into an open-addressing set of the object's own.
class OpenObjectIds {
public:
    using Id = std::uint32_t;
    /// An object opens inside the innermost one.
    void Open() { m_objects.push_back(Object{m_ids.size(), {}, 0}); }
    /// The innermost object closes.
    void Close() noexcept {
        m_ids.resize(m_objects.back().start);
        m_objects.pop_back();
    }
    /// Enters `id` (not 0 for a named member; the empty name is 0) as a member of the
    /// innermost object; false when the object has a member of that id already.
    [[nodiscard]] bool Enter(Id id) {
        Object& object = m_objects.back();
        if (object.table.empty()) {
            const std::size_t names = m_ids.size() - object.start;
            if (!NameIndexPays(names)) {
                for (std::size_t i = object.start; i < m_ids.size(); ++i) {
                    if (m_ids[i] == id) {
                        return false;
                    }
                }
                m_ids.push_back(id);
                return true;
            }
            object.table.assign(std::size_t{4} * kNameScanLimit, kEmpty);
            for (std::size_t i = object.start; i < m_ids.size(); ++i) {
                place(object.table, m_ids[i]);
            }
            object.count = names;
        }
        const std::size_t mask = object.table.size() - 1;
        for (std::size_t i = slotOf(id, mask); object.table[i] != kEmpty; i = (i + 1) & mask) {
            if (object.table[i] == id) {
                return false;
            }
        }
        if ((object.count + 1) * 2 > object.table.size()) {
            std::vector<Id> larger(object.table.size() * 2, kEmpty);
            for (const Id entered : object.table) {
                if (entered != kEmpty) {
                    place(larger, entered);
                }
            }
            object.table.swap(larger);
        }
        place(object.table, id);
        ++object.count;
        return true;
    }

private:
    static constexpr Id kEmpty = 0xFFFFFFFFu;
    struct Object {
        std::size_t start; // its ids in m_ids while it is scanned
        std::vector<Id> table;
        std::size_t count;
    };
    // Ids are handed out in order of first use, not chosen by the text: a multiplicative
    // hash spreads them.
    [[nodiscard]] static std::size_t slotOf(Id id, std::size_t mask) noexcept {
        return static_cast<std::size_t>((std::uint64_t{id} * 0x9E3779B97F4A7C15u) >> 32) & mask;
    }
    static void place(std::vector<Id>& table, Id id) noexcept {
        const std::size_t mask = table.size() - 1;
        std::size_t i = slotOf(id, mask);
        while (table[i] != kEmpty) {
            i = (i + 1) & mask;
        }
        table[i] = id;
    }

    std::vector<Id> m_ids;
    std::vector<Object> m_objects;
};

} // namespace qn
