// SPDX-License-Identifier: GPL-3.0-or-later
#include "JsonPool.h"

#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

namespace qn {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Under AddressSanitizer every byte of a chunk outside a block in use is poisoned, so a
// stray access into free or unused pool memory is reported like one into the C heap.
// Elsewhere the header's macros do nothing.
void poison(const void* from, std::size_t size) noexcept {
    ASAN_POISON_MEMORY_REGION(from, size);
}

void unpoison(const void* from, std::size_t size) noexcept {
    ASAN_UNPOISON_MEMORY_REGION(from, size);
}

// Under AddressSanitizer each small block is followed by this many poisoned bytes, so that
// running off its end is caught even when the next block is in use.
constexpr std::size_t kRedzone = kAddressSanitizer ? 16 : 0;

// Chunks are aligned to their size, so a block finds its chunk's header by masking.
// 2 MiB lets the system back a chunk with one huge page. Under AddressSanitizer each new
// chunk's shadow is written whole on fresh pages, which made a small parse cost over a
// millisecond and starved the fuzzers; a smaller chunk costs less there, and large trees
// are not slowed much by the extra chunks.
constexpr std::size_t kChunkSize =
    kAddressSanitizer ? std::size_t{256} << 10 : std::size_t{2} << 20;
constexpr std::size_t kChunkHeader = 16;
constexpr std::array<std::size_t, 24> kClassSizes = {
    16,  32,  48,  64,  80,  96,  112, 128,  144,  160,  176,  192,
    208, 224, 240, 256, 384, 512, 768, 1024, 1536, 2048, 3072, 4096,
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

// A freed block stays poisoned but for the moments its link is written or read.
FreeBlock* nextFree(FreeBlock* block) noexcept {
    unpoison(block, sizeof(FreeBlock));
    FreeBlock* next = block->next;
    poison(block, sizeof(FreeBlock));
    return next;
}

void setNextFree(FreeBlock* block, FreeBlock* next) noexcept {
    unpoison(block, sizeof(FreeBlock));
    block->next = next;
    poison(block, sizeof(FreeBlock));
}

/// At the start of every chunk: its zone, and how many of its blocks are in use.
struct ChunkHeader {
    JsonZone* zone;
    std::size_t live;
};
static_assert(sizeof(ChunkHeader) <= kChunkHeader);

ChunkHeader& chunkOf(const void* block) noexcept {
    const auto base = reinterpret_cast<std::uintptr_t>(block) & ~(kChunkSize - 1);
    return *reinterpret_cast<ChunkHeader*>(base); // NOLINT(performance-no-int-to-ptr)
}

/// Header in front of a block larger than the largest class; such blocks are linked to
/// their zone so that dropping the zone frees them too.
struct alignas(16) LargeHeader {
    JsonZone* zone;
    LargeHeader* previous;
    LargeHeader* next;
    std::size_t size;
};

std::size_t g_totalInUse = 0;
const void* g_lastBlock = nullptr;

/// A chunk aligned to its size. The C heap keeps what chunks give back and hands it out
/// again without new page faults, which makes the many small trees of a session cheap.
/// Taken through operator new like every other block, so that a replaced allocator (a
/// test that makes allocations fail) sees it. `huge`: back it with a huge page where the
/// system offers them on request; worth it for large trees only, since the first touch
/// then clears the whole chunk.
char* mapChunk(bool huge) {
    auto* chunk = static_cast<char*>(::operator new (kChunkSize, std::align_val_t{kChunkSize}));
    if (huge) {
        (void)madvise(chunk, kChunkSize, MADV_HUGEPAGE);
    }
    return chunk;
}

void unmapChunk(char* chunk) noexcept {
    unpoison(chunk, kChunkSize);
    ::operator delete (chunk, std::align_val_t{kChunkSize});
}

} // namespace

struct JsonZone {
    std::array<FreeBlock*, kClassSizes.size()> freeLists{};
    std::vector<char*> chunks;
    char* bump = nullptr;
    char* bumpEnd = nullptr;
    LargeHeader large{}; // sentinel of a circular list
    std::size_t inUse = 0;
    const TJSONData* root = nullptr;
    bool isDefault = false;
    bool open = false;     // a scope still allocates here
    bool sealed = false;   // root is set and the tree complete
    bool changed = false;  // something was added after sealing
    bool dropping = false; // the root is being freed and takes the zone with it

    JsonZone() { large.previous = large.next = &large; }

    /// A block of class `cls`, still poisoned.
    void* takeSmall(std::size_t cls) {
        void* block = freeLists[cls];
        if (block != nullptr) {
            freeLists[cls] = nextFree(freeLists[cls]);
        } else {
            const std::size_t size = kClassSizes[cls];
            if (static_cast<std::size_t>(bumpEnd - bump) < size) {
                newChunk();
            }
            block = bump;
            bump += size;
        }
        ++chunkOf(block).live;
        return block;
    }

    /// A sealed zone allocates nothing more, so a chunk whose blocks are all freed can go
    /// back to the system at once: a tree taken apart piece by piece shrinks as it goes.
    void freeInSealedZone(void* block) noexcept {
        ChunkHeader& chunk = chunkOf(block);
        if (--chunk.live != 0) {
            return;
        }
        auto* base = reinterpret_cast<char*>(&chunk);
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            if (chunks[i] == base) {
                chunks[i] = chunks.back();
                chunks.pop_back();
                break;
            }
        }
        unmapChunk(base);
    }

    void newChunk() {
        chunks.reserve(chunks.size() + 1);
        char* chunk = mapChunk(!chunks.empty()); // a zone's first chunk serves small trees
        new (chunk) ChunkHeader{this, 0};
        poison(chunk + kChunkHeader, kChunkSize - kChunkHeader);
        chunks.push_back(chunk);
        bump = chunk + kChunkHeader;
        bumpEnd = chunk + kChunkSize;
    }

    void* takeLarge(std::size_t size) {
        void* raw = ::operator new (sizeof(LargeHeader) + size, std::align_val_t{16});
        auto* header = static_cast<LargeHeader*>(raw);
        header->zone = this;
        header->size = size;
        header->previous = &large;
        header->next = large.next;
        large.next->previous = header;
        large.next = header;
        return header + 1;
    }

    static void freeLarge(LargeHeader* header) noexcept {
        header->previous->next = header->next;
        header->next->previous = header->previous;
        ::operator delete (header, std::align_val_t{16});
    }

    /// Returns every chunk but `keep` of them and every large block.
    void releaseMemory(std::size_t keep) noexcept {
        freeLists.fill(nullptr);
        // One walk, then the list is emptied: unlinking block by block read to clang's
        // analyzer as a use after free.
        for (LargeHeader* header = large.next; header != &large;) {
            LargeHeader* const next = header->next;
            ::operator delete (header, std::align_val_t{16});
            header = next;
        }
        large.previous = large.next = &large;
        while (chunks.size() > keep) {
            unmapChunk(chunks.back());
            chunks.pop_back();
        }
        bump = chunks.empty() ? nullptr : chunks.front() + kChunkHeader;
        bumpEnd = chunks.empty() ? nullptr : chunks.front() + kChunkSize;
        if (bump != nullptr) { // the kept chunk is handed out again from its start
            poison(bump, kChunkSize - kChunkHeader);
        }
        g_totalInUse -= inUse;
        inUse = 0;
    }
};

namespace {

JsonZone& defaultZone() noexcept {
    // Never destroyed: values may still be freed while static objects go away.
    static JsonZone* const zone = [] {
        // NOLINTNEXTLINE(bugprone-unhandled-exception-at-new): nothing can be allocated without it
        auto* z = new JsonZone;
        z->isDefault = true;
        return z;
    }();
    return *zone;
}

JsonZone* g_current = nullptr;

JsonZone& currentZone() noexcept {
    return g_current != nullptr ? *g_current : defaultZone();
}

JsonZone* zoneOfSmall(const void* block) noexcept {
    return chunkOf(block).zone;
}

/// A zone with nothing in use and no scope open has no reason to exist.
void retireIfEmpty(JsonZone* zone) noexcept {
    if (zone->inUse != 0 || zone->open) {
        return;
    }
    if (zone->isDefault) {
        zone->releaseMemory(1); // keep one chunk for the next small tree
    } else {
        zone->releaseMemory(0);
        delete zone;
    }
}

} // namespace

void* JsonPool::Allocate(std::size_t size) {
    JsonZone& zone = currentZone();
    const bool large = size + kRedzone > kLargest;
    void* block = large ? zone.takeLarge(size) : zone.takeSmall(classOf(size + kRedzone));
    if (!large) {
        unpoison(block, size); // the rest of its class stays poisoned
    }
    ++zone.inUse;
    ++g_totalInUse;
    g_lastBlock = block;
    return block;
}

void JsonPool::Free(void* block, std::size_t size) noexcept {
    if (block == nullptr) {
        return;
    }
    LargeHeader* large =
        size + kRedzone > kLargest ? static_cast<LargeHeader*>(block) - 1 : nullptr;
    JsonZone* zone = large != nullptr ? large->zone : zoneOfSmall(block);
    if (zone->dropping) {
        // Everything goes with the zone once its root is freed.
        if (block == zone->root) {
            zone->releaseMemory(0);
            delete zone;
        }
        return;
    }
    if (large != nullptr) {
        JsonZone::freeLarge(large);
    } else if (zone->sealed) {
        poison(block, kClassSizes[classOf(size + kRedzone)]);
        zone->freeInSealedZone(block);
    } else {
        --chunkOf(block).live;
        const std::size_t cls = classOf(size + kRedzone);
        poison(block, kClassSizes[cls]);
        auto* freed = static_cast<FreeBlock*>(block);
        setNextFree(freed, zone->freeLists[cls]);
        zone->freeLists[cls] = freed;
    }
    --zone->inUse;
    --g_totalInUse;
    retireIfEmpty(zone);
}

std::size_t JsonPool::BlocksInUse() noexcept {
    return g_totalInUse;
}

JsonZone* JsonPool::ZoneOfNew(const void* object) noexcept {
    if (object != g_lastBlock) {
        return nullptr;
    }
    return zoneOfSmall(object);
}

void JsonPool::NoteChange(JsonZone* zone) noexcept {
    if (zone != nullptr && zone->sealed) {
        zone->changed = true;
    }
}

bool JsonPool::DropsWholeZone(JsonZone* zone, const TJSONData* value) noexcept {
    if (zone == nullptr || zone->root != value || !zone->sealed || zone->changed || zone->open) {
        return false;
    }
    zone->dropping = true; // asked again by the value's destructor
    return true;
}

JsonPool::ZoneScope::ZoneScope() : m_zone(new JsonZone), m_previous(g_current) {
    m_zone->open = true;
    g_current = m_zone;
}

JsonPool::ZoneScope::~ZoneScope() {
    g_current = m_previous;
    m_zone->open = false;
    retireIfEmpty(m_zone);
}

void JsonPool::ZoneScope::Seal(const TJSONData* root) noexcept {
    if (root != nullptr) {
        m_zone->root = root;
        m_zone->sealed = true;
        m_zone->freeLists.fill(nullptr); // never allocated from again
        g_current = m_previous;
    }
}

// --- PooledText --------------------------------------------------------------------------

PooledText::PooledText(std::string_view text) {
    const std::size_t length = text.size();
    if (length <= kInline) {
        if (length != 0) { // an empty view may carry no address at all
            std::memcpy(m_raw, text.data(), length);
        }
        m_raw[kInline] = static_cast<unsigned char>(length);
        return;
    }
    auto* block = static_cast<char*>(JsonPool::Allocate(length));
    std::memcpy(block, text.data(), length);
    std::memcpy(m_raw, &block, sizeof block);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(m_raw + 8, &length, sizeof length); // the top byte becomes the tag
    } else {
        for (std::size_t i = 0; i < 7; ++i) {
            m_raw[8 + i] = static_cast<unsigned char>(length >> (8 * i));
        }
    }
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
    return {heapBlock(), heapLength()};
}

void PooledText::setEmpty() noexcept {
    m_raw[kInline] = 0;
}

void PooledText::release() noexcept {
    if (onHeap()) {
        JsonPool::Free(heapBlock(), heapLength());
        setEmpty();
    }
}

char* PooledText::heapBlock() const noexcept {
    char* block = nullptr;
    std::memcpy(&block, m_raw, sizeof block);
    return block;
}

} // namespace qn
