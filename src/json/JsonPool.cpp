// SPDX-License-Identifier: GPL-3.0-or-later
#include "JsonPool.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace qn {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kBypass = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kBypass = true;
#else
constexpr bool kBypass = false;
#endif
#else
constexpr bool kBypass = false;
#endif

constexpr std::size_t kChunkSize = std::size_t{1} << 20;
constexpr std::array<std::size_t, 24> kClassSizes = {
    16,  32,  48,  64,  80,  96,   112,  128,  144,  160,  176,  192,
    208, 224, 240, 256, 384, 512,  768,  1024, 1536, 2048, 3072, 4096,
};
constexpr std::size_t kLargest = kClassSizes.back();

std::size_t classOf(std::size_t size) noexcept {
    if (size <= 256) {
        return size == 0 ? 0 : (size - 1) / 16;
    }
    std::size_t c = 16;
    while (kClassSizes[c] < size) {
        ++c;
    }
    return c;
}

struct FreeBlock {
    FreeBlock* next;
};

struct PoolState {
    std::array<FreeBlock*, kClassSizes.size()> freeLists{};
    std::vector<char*> chunks;
    char* bump = nullptr;
    char* bumpEnd = nullptr;
    std::size_t inUse = 0;

    void* take(std::size_t cls) {
        const std::size_t size = kClassSizes[cls];
        if (static_cast<std::size_t>(bumpEnd - bump) < size) {
            auto* chunk = static_cast<char*>(std::aligned_alloc(16, kChunkSize));
            if (chunk == nullptr) {
                throw std::bad_alloc();
            }
            chunks.push_back(chunk);
            bump = chunk;
            bumpEnd = chunk + kChunkSize;
        }
        void* block = bump;
        bump += size;
        return block;
    }

    /// Called when the last block comes back: keep one chunk for the next tree and
    /// return the others to the system.
    void reset() noexcept {
        freeLists.fill(nullptr);
        if (chunks.empty()) {
            return;
        }
        for (std::size_t i = 0; i + 1 < chunks.size(); ++i) {
            std::free(chunks[i]);
        }
        chunks.front() = chunks.back();
        chunks.resize(1);
        bump = chunks.front();
        bumpEnd = bump + kChunkSize;
    }
};

PoolState& pool() noexcept {
    // Never destroyed: values may still be freed while static objects go away.
    static PoolState* const state = new PoolState;
    return *state;
}

} // namespace

void* JsonPool::Allocate(std::size_t size) {
    if (kBypass || size > kLargest) {
        return ::operator new(size, std::align_val_t{16});
    }
    PoolState& p = pool();
    const std::size_t cls = classOf(size);
    void* block = p.freeLists[cls];
    if (block != nullptr) {
        p.freeLists[cls] = p.freeLists[cls]->next;
    } else {
        block = p.take(cls);
    }
    ++p.inUse;
    return block;
}

void JsonPool::Free(void* block, std::size_t size) noexcept {
    if (block == nullptr) {
        return;
    }
    if (kBypass || size > kLargest) {
        ::operator delete(block, std::align_val_t{16});
        return;
    }
    PoolState& p = pool();
    const std::size_t cls = classOf(size);
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = p.freeLists[cls];
    p.freeLists[cls] = freed;
    if (--p.inUse == 0) {
        p.reset();
    }
}

std::size_t JsonPool::BlocksInUse() noexcept { return kBypass ? 0 : pool().inUse; }

// --- PooledText --------------------------------------------------------------------------

PooledText::PooledText(std::string_view text) {
    if (text.size() <= kInline) {
        std::memcpy(m_raw, text.data(), text.size());
        m_raw[kInline] = static_cast<unsigned char>(text.size());
        return;
    }
    const std::size_t length = text.size();
    auto* block = static_cast<char*>(JsonPool::Allocate(sizeof(std::size_t) + length));
    std::memcpy(block, &length, sizeof length);
    std::memcpy(block + sizeof length, text.data(), length);
    std::memcpy(m_raw, &block, sizeof block);
    m_raw[kInline] = kOnHeap;
}

PooledText::PooledText(PooledText&& other) noexcept {
    std::memcpy(m_raw, other.m_raw, sizeof m_raw);
    other.setEmpty();
}

PooledText& PooledText::operator=(const PooledText& other) {
    if (this != &other) {
        *this = PooledText(other.View());
    }
    return *this;
}

PooledText& PooledText::operator=(PooledText&& other) noexcept {
    if (this != &other) {
        release();
        std::memcpy(m_raw, other.m_raw, sizeof m_raw);
        other.setEmpty();
    }
    return *this;
}

std::string_view PooledText::View() const noexcept {
    if (!onHeap()) {
        return {reinterpret_cast<const char*>(m_raw), m_raw[kInline]};
    }
    const char* block = heapBlock();
    std::size_t length = 0;
    std::memcpy(&length, block, sizeof length);
    return {block + sizeof length, length};
}

void PooledText::setEmpty() noexcept { m_raw[kInline] = 0; }

void PooledText::release() noexcept {
    if (onHeap()) {
        char* block = heapBlock();
        std::size_t length = 0;
        std::memcpy(&length, block, sizeof length);
        JsonPool::Free(block, sizeof(std::size_t) + length);
        setEmpty();
    }
}

char* PooledText::heapBlock() const noexcept {
    char* block = nullptr;
    std::memcpy(&block, m_raw, sizeof block);
    return block;
}

} // namespace qn
