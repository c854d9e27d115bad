// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qn {

class TJSONData;
struct JsonZone;

/// Memory for JSON values, their texts and their child lists.
///
/// A value tree is made in one pass and freed whole, millions of small blocks at a time.
/// Blocks come from zones: chunks carved into size classes with free lists. Everything
/// made while a `ZoneScope` is open (the reader opens one per parse) goes to a zone of
/// its own; once the tree is complete the scope seals it with its root. Freeing that
/// root then returns the whole zone at once, without visiting the values, as long as
/// nothing was added to the tree after sealing (an addition makes the zone free its
/// blocks one by one like any other). Once no block of a zone is in use its chunks go
/// back to the system.
///
/// Not thread-safe: values are made and freed on one thread (the GUI thread).
/// Sanitizer builds bypass the pool so that every block is checked on its own.
class JsonPool {
public:
    /// A block of at least `size` bytes, aligned to 16, from the current zone; throws
    /// std::bad_alloc.
    [[nodiscard]] static void* Allocate(std::size_t size);
    /// Gives back a block from Allocate with the same `size`.
    static void Free(void* block, std::size_t size) noexcept;
    /// Pooled blocks now in use, in all zones (0 when the pool is bypassed).
    [[nodiscard]] static std::size_t BlocksInUse() noexcept;

    /// For a container's constructor: the zone of `object` when it is being built in the
    /// block that Allocate returned last, none for objects elsewhere (stack, static).
    [[nodiscard]] static JsonZone* ZoneOfNew(const void* object) noexcept;
    /// To be called before anything is added to, or allocated for, a container of `zone`:
    /// a sealed tree that changed can no longer be dropped whole.
    static void NoteChange(JsonZone* zone) noexcept;
    /// For a container's destructor: true when `value` is the sealed root of its unchanged
    /// `zone`, which is then dropped as a whole when `value` itself is freed; the
    /// destructor must leave its children alone.
    [[nodiscard]] static bool DropsWholeZone(JsonZone* zone, const TJSONData* value) noexcept;

    /// Opens a zone for the values made until the scope ends.
    class ZoneScope {
    public:
        ZoneScope();
        ~ZoneScope();
        ZoneScope(const ZoneScope&) = delete;
        ZoneScope& operator=(const ZoneScope&) = delete;
        /// Marks `root`, made inside the scope, as the root of everything the zone holds.
        void Seal(const TJSONData* root) noexcept;

    private:
        JsonZone* m_zone;
        JsonZone* m_previous;
    };
};

/// Allocator that takes containers' memory from the pool.
template <class T> struct PoolAllocator {
    using value_type = T;
    PoolAllocator() noexcept = default;
    template <class U> PoolAllocator(const PoolAllocator<U>& /*other*/) noexcept {}
    [[nodiscard]] T* allocate(std::size_t n) {
        return static_cast<T*>(JsonPool::Allocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { JsonPool::Free(p, n * sizeof(T)); }
    template <class U> bool operator==(const PoolAllocator<U>& /*other*/) const noexcept {
        return true;
    }
};

/// An immutable byte string of any length in 16 bytes: up to 15 bytes are kept inline,
/// longer texts in one pooled block whose length is kept here, so freeing it does not
/// touch the block.
class PooledText {
public:
    PooledText() noexcept { setEmpty(); }
    explicit PooledText(std::string_view text);
    PooledText(const PooledText& other) : PooledText(other.View()) {}
    PooledText(PooledText&& other) noexcept;
    PooledText& operator=(const PooledText& other);
    PooledText& operator=(PooledText&& other) noexcept;
    ~PooledText() { release(); }

    [[nodiscard]] std::string_view View() const noexcept;

private:
    static constexpr std::size_t kInline = 15;
    static constexpr unsigned char kOnHeap = 0xFF;

    void setEmpty() noexcept;
    void release() noexcept;
    [[nodiscard]] bool onHeap() const noexcept { return m_raw[kInline] == kOnHeap; }
    [[nodiscard]] char* heapBlock() const noexcept;
    [[nodiscard]] std::size_t heapLength() const noexcept;

    // Inline: the bytes, then the length in the last byte. On the heap: the block's
    // address, the length in the next 7 bytes, then kOnHeap.
    alignas(8) unsigned char m_raw[16];
};

} // namespace qn
