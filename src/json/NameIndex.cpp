// SPDX-License-Identifier: GPL-3.0-or-later
#include "NameIndex.h"

#include <bit>
#include <chrono>
#include <cstring>
#include <exception>
#include <random>

namespace qn {
namespace {

/// The key of the name hash, drawn once per process. A file cannot be made to collide
/// with a key it does not know, so it cannot turn the index into a list.
struct NameHashKey {
    std::uint64_t k0;
    std::uint64_t k1;
};

NameHashKey drawNameHashKey() noexcept {
    try {
        std::random_device device;
        const auto draw = [&] { return (std::uint64_t{device()} << 32) ^ std::uint64_t{device()}; };
        const std::uint64_t k0 = draw();
        return {k0, draw()};
    } catch (const std::exception&) {
        // No source of randomness: the clock and the address space layout still make the
        // key differ between runs.
        const auto now = static_cast<std::uint64_t>(
            std::chrono::high_resolution_clock::now().time_since_epoch().count());
        const auto place = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&now));
        return {now * 0x9E3779B97F4A7C15u, place ^ (now >> 17)};
    }
}

// Inlined: as a call, the rounds cost as much again as the hash itself.
[[gnu::always_inline]] inline void sipRound(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2,
                                            std::uint64_t& v3) noexcept {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
}

} // namespace

std::size_t MemberNameHash(std::string_view name) noexcept {
    static const NameHashKey key = drawNameHashKey();
    std::uint64_t v0 = key.k0 ^ 0x736f6d6570736575u;
    std::uint64_t v1 = key.k1 ^ 0x646f72616e646f6du;
    std::uint64_t v2 = key.k0 ^ 0x6c7967656e657261u;
    std::uint64_t v3 = key.k1 ^ 0x7465646279746573u;
    const char* p = name.data();
    std::size_t left = name.size();
    for (; left >= 8; p += 8, left -= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, 8); // byte order does not matter for a per-process key
        v3 ^= word;
        sipRound(v0, v1, v2, v3);
        v0 ^= word;
    }
    std::uint64_t last = static_cast<std::uint64_t>(name.size()) << 56;
    for (std::size_t i = 0; i < left; ++i) {
        last |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    }
    v3 ^= last;
    sipRound(v0, v1, v2, v3);
    v0 ^= last;
    v2 ^= 0xFF;
    sipRound(v0, v1, v2, v3);
    sipRound(v0, v1, v2, v3);
    sipRound(v0, v1, v2, v3);
    return static_cast<std::size_t>(v0 ^ v1 ^ v2 ^ v3);
}

} // namespace qn
