// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TextStore.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include <sanitizer/asan_interface.h>

#include "platform/HugePages.h"

namespace qn {

// Under AddressSanitizer the bytes of a chunk outside the blocks in use are poisoned, so a
// view kept past its text's release is reported like a use after free. Elsewhere the
// macros do nothing.

TTextRef TTextStore::Store(std::string_view text, bool inlineAllowed) {
    const std::uint64_t length = text.size();
    if (length == 0) {
        return 0;
    }
    if (inlineAllowed && length < sizeof(TTextRef)) {
        TTextRef ref = (length << 1) | 1U;
        std::memcpy(reinterpret_cast<char*>(&ref) + 1, text.data(), text.size()); // NOLINT
        return ref;
    }
    const std::size_t bytes = blockBytes(text.size());
    char* block = nullptr;
    if (bytes <= kLargestPooled) {
        void*& head = m_free[bytes / kGrain];
        if (head != nullptr) {
            block = static_cast<char*>(head);
            ASAN_UNPOISON_MEMORY_REGION(block, bytes);
            std::memcpy(&head, block, sizeof head);
        } else {
            block = carve(bytes);
        }
    } else {
        auto* links = static_cast<LargeLinks*>(std::malloc(sizeof(LargeLinks) + bytes));
        if (links == nullptr) {
            throw std::bad_alloc();
        }
        links->prev = &m_large;
        links->next = m_large.next;
        m_large.next->prev = links;
        m_large.next = links;
        block = reinterpret_cast<char*>(links + 1); // NOLINT: the block follows its links
    }
    std::memcpy(block, &length, sizeof length);
    std::memcpy(block + sizeof length, text.data(), text.size());
    const auto address = reinterpret_cast<TTextRef>(block);
    if ((address & ~kAddressBits) != 0) {
        throw std::bad_alloc(); // no system this runs on gives such addresses; Clear frees it
    }
    return address | (std::min(length, kLongText) << kLengthShift);
}

void TTextStore::Release(TTextRef ref) noexcept {
    if ((ref & 1U) != 0 || ref == 0) {
        return;
    }
    auto* block = reinterpret_cast<char*>(ref & kAddressBits); // NOLINT(performance-no-int-to-ptr)
    const std::size_t bytes = blockBytes(View(&ref).size());
    if (bytes <= kLargestPooled) {
        void*& head = m_free[bytes / kGrain];
        std::memcpy(block, &head, sizeof head);
        head = block;
        ASAN_POISON_MEMORY_REGION(block, bytes);
        return;
    }
    auto* links = reinterpret_cast<LargeLinks*>(block) - 1; // NOLINT: the links precede it
    links->prev->next = links->next;
    links->next->prev = links->prev;
    std::free(links); // NOLINT(cppcoreguidelines-no-malloc)
}

void TTextStore::Clear() noexcept {
    for (std::size_t i = 0; i < m_chunks.size(); ++i) {
        // The size carve gave the chunk: doubling from the first up to the largest.
        const std::size_t size = i < 16 ? std::min(kFirstChunk << i, kLargestChunk) : kLargestChunk;
        ASAN_UNPOISON_MEMORY_REGION(m_chunks[i], size);
        std::free(m_chunks[i]); // NOLINT(cppcoreguidelines-no-malloc)
    }
    m_chunks.clear();
    for (LargeLinks* links = m_large.next; links != &m_large;) {
        LargeLinks* next = links->next;
        std::free(links); // NOLINT(cppcoreguidelines-no-malloc)
        links = next;
    }
    m_large = LargeLinks{&m_large, &m_large};
    m_free.fill(nullptr);
    m_bump = nullptr;
    m_bumpEnd = nullptr;
    m_nextChunk = kFirstChunk;
}

// The chunks double up to a size where huge pages pay, so that a small document takes
// little and a large one few chunks.
char* TTextStore::carve(std::size_t bytes) {
    if (static_cast<std::size_t>(m_bumpEnd - m_bump) < bytes) {
        const std::size_t size = m_nextChunk;
        m_chunks.reserve(m_chunks.size() + 1); // so that a failure below leaks nothing
        auto* chunk = static_cast<char*>(std::malloc(size)); // NOLINT(cppcoreguidelines-no-malloc)
        if (chunk == nullptr) {
            throw std::bad_alloc();
        }
        m_chunks.push_back(chunk);
        AdviseHugePages(chunk, size);
        ASAN_POISON_MEMORY_REGION(chunk, size);
        m_bump = chunk;
        m_bumpEnd = chunk + size;
        if (m_nextChunk < kLargestChunk) {
            m_nextChunk *= 2;
        }
    }
    char* block = m_bump;
    m_bump += bytes;
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
    return block;
}

} // namespace qn
