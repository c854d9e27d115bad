// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace qn {

/// A text of a tree in one 64-bit word: up to 7 bytes inline (the low bit set, the length
/// in the rest of the low byte), a longer one as the address of its block in a TTextStore
/// (length first, then the bytes) in the low 48 bits and the length, or kLongText for a
/// length of 65,535 or more, in the high 16, so that a view of the text, or its size,
/// needs no read of the block. 0 is the empty text.
using TTextRef = std::uint64_t;

/// The texts of one tree: blocks carved from large chunks, each size of block reused
/// through a free list, and every chunk given back at once by Clear, without visiting the
/// texts. Not thread-safe.
class TTextStore {
public:
    TTextStore() = default;
    ~TTextStore() { Clear(); }
    TTextStore(const TTextStore&) = delete;
    TTextStore& operator=(const TTextStore&) = delete;

    /// A reference to a copy of `text`: inline when it fits and `inlineAllowed`, so that
    /// a caller that needs views which survive the reference being moved can ask for a
    /// block. Throws std::bad_alloc.
    [[nodiscard]] TTextRef Store(std::string_view text, bool inlineAllowed = true);
    /// Gives a block back for reuse; inline texts need nothing.
    void Release(TTextRef ref) noexcept;
    /// Frees every block at once: every reference of the store becomes invalid.
    void Clear() noexcept;
    /// The bytes of the block the reference stored at `word` holds; 0 for an inline text.
    [[nodiscard]] static std::size_t HeldBytes(const void* word) noexcept {
        TTextRef ref = 0;
        std::memcpy(&ref, word, sizeof ref);
        return (ref & 1U) != 0 || ref == 0 ? 0 : blockBytes(View(word).size());
    }

    /// The text of the reference stored at `word` (8 bytes, any alignment). An inline text
    /// is read from the word itself, so the view lasts as long as the word is neither
    /// moved nor changed.
    [[nodiscard]] static std::string_view View(const void* word) noexcept {
        TTextRef ref = 0;
        std::memcpy(&ref, word, sizeof ref);
        if ((ref & 1U) != 0) {
            return {static_cast<const char*>(word) + 1,
                    static_cast<std::size_t>((ref & 0xFFU) >> 1)};
        }
        if (ref == 0) {
            return {};
        }
        // NOLINTNEXTLINE(performance-no-int-to-ptr): a block's address kept in the word
        const auto* block = reinterpret_cast<const char*>(ref & kAddressBits);
        std::uint64_t length = ref >> kLengthShift;
        if (length == kLongText) {
            std::memcpy(&length, block, sizeof length);
        }
        return {block + sizeof length, static_cast<std::size_t>(length)};
    }

private:
    static constexpr unsigned kLengthShift = 48;
    static constexpr std::uint64_t kAddressBits = (std::uint64_t{1} << kLengthShift) - 1;
    static constexpr std::uint64_t kLongText = 0xFFFF;

    // Blocks up to this size come from the chunks and return to their size's free list;
    // larger ones are allocated on their own.
    static constexpr std::size_t kLargestPooled = 4096;
    static constexpr std::size_t kGrain = 8;
    static constexpr std::size_t kFirstChunk = std::size_t{64} << 10;
    static constexpr std::size_t kLargestChunk = std::size_t{32} << 20;

    [[nodiscard]] static std::size_t blockBytes(std::size_t length) noexcept {
        return (sizeof(std::uint64_t) + length + kGrain - 1) & ~(kGrain - 1);
    }
    char* carve(std::size_t bytes);

    std::array<void*, kLargestPooled / kGrain + 1> m_free{};
    std::vector<char*> m_chunks;
    // Large blocks in a list of their own (links before the length), so that Release can
    // free one and Clear all of them.
    struct LargeLinks {
        LargeLinks* prev;
        LargeLinks* next;
    };
    LargeLinks m_large{&m_large, &m_large};
    char* m_bump = nullptr;
    char* m_bumpEnd = nullptr;
    std::size_t m_nextChunk = kFirstChunk;
};

} // namespace qn
