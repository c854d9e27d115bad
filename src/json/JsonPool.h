// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>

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
/// Under AddressSanitizer all pool memory outside the blocks in use is poisoned and every
/// small block is followed by a poisoned gap, so stray accesses are reported as in the heap.
class JsonPool {
public:
    /// A block of at least `size` bytes, aligned to 16, from the current zone; throws
    /// std::bad_alloc.
    [[nodiscard]] static void* Allocate(std::size_t size);
    /// Gives back a block from Allocate with the same `size`.
    static void Free(void* block, std::size_t size) noexcept;
    /// Pooled blocks now in use, in all zones.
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
        /// Marks `root`, made inside the scope, as the root of everything the zone holds;
        /// nothing more is allocated in the zone.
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

/// A growable array in pooled memory for elements that can be moved by copying their
/// bytes (pointers, PooledText and records of them): growing copies the old block in one
/// piece instead of moving element by element. 16 bytes; at most 2^32 - 1 elements.
template <class T> class PoolVector {
public:
    PoolVector() noexcept = default;
    PoolVector(const PoolVector&) = delete;
    PoolVector& operator=(const PoolVector&) = delete;
    ~PoolVector() {
        clear();
        JsonPool::Free(m_data, m_capacity * kElementSize);
    }

    [[nodiscard]] std::size_t size() const noexcept { return m_size; }
    [[nodiscard]] bool empty() const noexcept { return m_size == 0; }
    [[nodiscard]] T& operator[](std::size_t i) noexcept { return m_data[i]; }
    [[nodiscard]] const T& operator[](std::size_t i) const noexcept { return m_data[i]; }
    [[nodiscard]] T* begin() noexcept { return m_data; }
    [[nodiscard]] T* end() noexcept { return m_data + m_size; }
    [[nodiscard]] const T* begin() const noexcept { return m_data; }
    [[nodiscard]] const T* end() const noexcept { return m_data + m_size; }

    void push_back(T&& value) {
        if (m_size == m_capacity) {
            grow(m_capacity == 0 ? 4 : std::size_t{m_capacity} * 2);
        }
        new (m_data + m_size) T(std::move(value));
        ++m_size;
    }
    void reserve(std::size_t capacity) {
        if (capacity > m_capacity) {
            grow(capacity);
        }
    }
    /// Destroys the elements and gives the block back.
    void reset() noexcept {
        clear();
        JsonPool::Free(m_data, m_capacity * kElementSize);
        m_data = nullptr;
        m_capacity = 0;
    }
    /// Destroys the last element; keeps the block.
    void pop_back() noexcept { m_data[--m_size].~T(); }
    /// Destroys the elements; keeps the block.
    void clear() noexcept {
        for (std::size_t i = 0; i < m_size; ++i) {
            m_data[i].~T();
        }
        m_size = 0;
    }

private:
    // NOLINTNEXTLINE(bugprone-sizeof-expression): a pointer's size is meant for pointer elements
    static constexpr std::size_t kElementSize = sizeof(T);

    void grow(std::size_t capacity) {
        if (capacity > 0xFFFFFFFFu) {
            throw std::length_error("too many JSON items");
        }
        T* data = static_cast<T*>(JsonPool::Allocate(capacity * kElementSize));
        if (m_size != 0) {
            std::memcpy(static_cast<void*>(data), static_cast<const void*>(m_data),
                        m_size * kElementSize);
        }
        JsonPool::Free(m_data, m_capacity * kElementSize);
        m_data = data;
        m_capacity = static_cast<std::uint32_t>(capacity);
    }

    T* m_data = nullptr;
    std::uint32_t m_size = 0;
    std::uint32_t m_capacity = 0;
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
    /// Same bytes as `text`; cheaper than comparing View(), since most names differ in
    /// length.
    [[nodiscard]] bool Equals(std::string_view text) const noexcept {
        if (!onHeap()) {
            return m_raw[kInline] == text.size() &&
                   std::memcmp(m_raw, text.data(), text.size()) == 0;
        }
        return heapLength() == text.size() &&
               std::memcmp(heapBlock(), text.data(), text.size()) == 0;
    }

private:
    static constexpr std::size_t kInline = 15;
    static constexpr unsigned char kOnHeap = 0xFF;

    void setEmpty() noexcept;
    void release() noexcept;
    [[nodiscard]] bool onHeap() const noexcept { return m_raw[kInline] == kOnHeap; }
    [[nodiscard]] char* heapBlock() const noexcept;
    [[nodiscard]] std::size_t heapLength() const noexcept {
        if constexpr (std::endian::native == std::endian::little) {
            std::uint64_t word = 0;
            std::memcpy(&word, m_raw + 8, sizeof word);
            return static_cast<std::size_t>(word & 0x00FFFFFFFFFFFFFFu);
        } else {
            std::size_t length = 0;
            for (std::size_t i = 0; i < 7; ++i) {
                length |= static_cast<std::size_t>(m_raw[8 + i]) << (8 * i);
            }
            return length;
        }
    }

    // Inline: the bytes, then the length in the last byte. On the heap: the block's
    // address, the length in the next 7 bytes, then kOnHeap.
    alignas(8) unsigned char m_raw[16];
};

} // namespace qn
