// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qn {

/// Memory for JSON values, their texts and their child lists. Value trees are made in
/// one pass and freed whole, millions of small blocks at a time; size classes with free
/// lists make both nearly free, and once no block is in use the chunks go back to the
/// system. Not thread-safe: values are made and freed on one thread (the GUI thread).
/// Sanitizer builds bypass the pool so that every block is checked on its own.
class JsonPool {
public:
    /// A block of at least `size` bytes, aligned to 16; throws std::bad_alloc.
    [[nodiscard]] static void* Allocate(std::size_t size);
    /// Gives back a block from Allocate with the same `size`.
    static void Free(void* block, std::size_t size) noexcept;
    /// Pooled blocks now in use (0 when the pool is bypassed).
    [[nodiscard]] static std::size_t BlocksInUse() noexcept;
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
/// longer texts in one pooled block that starts with their length.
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

    alignas(8) unsigned char m_raw[16];
};

} // namespace qn
