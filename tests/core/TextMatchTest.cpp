// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <sys/mman.h>

#include "editor/TextMatch.h"

namespace qn::test {
namespace {

/// A read-only view of `size` bytes that are all NUL but for `tail` at the end. The zero
/// pages are never touched by a write, so the view costs no memory of its own size.
class ZeroTextWithTail {
public:
    ZeroTextWithTail(std::size_t size, std::string_view tail) : m_size(size) {
        void* mapped = ::mmap(nullptr, m_size, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (mapped != MAP_FAILED) {
            m_bytes = static_cast<char*>(mapped);
            std::memcpy(m_bytes + m_size - tail.size(), tail.data(), tail.size());
        }
    }
    ~ZeroTextWithTail() {
        if (m_bytes != nullptr) {
            ::munmap(m_bytes, m_size);
        }
    }
    ZeroTextWithTail(const ZeroTextWithTail&) = delete;
    ZeroTextWithTail& operator=(const ZeroTextWithTail&) = delete;

    [[nodiscard]] bool mapped() const { return m_bytes != nullptr; }
    [[nodiscard]] std::string_view view() const { return {m_bytes, m_size}; }

private:
    std::size_t m_size;
    char* m_bytes = nullptr;
};

std::string repeated(std::string_view unit, std::size_t times) {
    std::string text;
    text.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        text += unit;
    }
    return text;
}

TEST(TextMatch, WholeTextComparesUnderTheFullMapping) {
    struct Case {
        std::string_view text, fullUpper;
        bool equal;
    };
    const Case cases[] = {
        {"Été", "ÉTÉ", true},       {"été", "ETE", false}, {"Straße", "STRASSE", true},
        {"ſ", "S", true},           {"aB", "AB", true},    {"ab", "ABC", false},
        {"abc", "AB", false},       {"é", "", false},      {"", "", true},
        {"a\xFFz", "A\xFFZ", true}, // ill-formed bytes compare as they are
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FullUpperEquals(c.text, c.fullUpper), c.equal);
    }
}

// Texts whose characters upper-case to no ASCII byte skip the mapping for an ASCII text to
// find; each answer must be the full mapping's.
TEST(TextMatch, AsciiTextInOtherScriptsAnswersAsTheFullMapping) {
    const std::string_view texts[] = {
        "東京 tokyo",
        "tō-kyō",
        "ÉTÉ été",
        "straße",
        "ﬁle",
        "ſun",
        "ŉ",
        "ǰ",
        "ıd",
        "ẞ",
        "😀 ok 😀",
        "\xE2\x82ok",
        "o\xFFk",
        "Kelvin \u212A",
        "𐐨 deseret",
        "ΐ greek",
        "x\xED\xA0\x80y",
    };
    const std::string_view needles[] = {"OK", "TOKYO", "SS", "FI", "SUN", "N",
                                        "J",  "K",     "ET", "XY", "ID"};
    for (const std::string_view text : texts) {
        const std::string upper = FullUpperText(text);
        for (const std::string_view needle : needles) {
            SCOPED_TRACE(std::string(text) + " / " + std::string(needle));
            EXPECT_EQ(FullUpperContains(text, needle), upper.find(needle) != std::string::npos);
            EXPECT_EQ(FullUpperEquals(text, needle), upper == needle);
        }
    }
    EXPECT_TRUE(FullUpperEquals("ß", "SS"));
    EXPECT_TRUE(FullUpperContains("a ﬁx", "FIX"));
}

// Long texts are mapped a piece at a time: no cut may split a character, change what a
// stray byte maps to, or hide a match that spans two pieces.
TEST(TextMatch, LongTextsMapAsTheirParts) {
    // Characters of one to four bytes, a cut-off sequence and a run of stray continuation
    // bytes, in a unit whose length makes the cuts fall at ever other places in it.
    const std::string_view unit = "aß€\xE2\x82z𐐨\x80\x80\x80\x80\x80ſ";
    const std::string text = repeated(unit, 100'000);
    const std::string upper = repeated(FullUpperText(unit), 100'000);
    EXPECT_EQ(FullUpperText(text), upper);
    EXPECT_TRUE(FullUpperEquals(text, upper));
    EXPECT_FALSE(FullUpperEquals(text, upper.substr(0, upper.size() - 1)));
    EXPECT_FALSE(FullUpperEquals(text, upper + "A"));
    std::string changed = upper;
    changed[changed.size() / 2] ^= 1;
    EXPECT_FALSE(FullUpperEquals(text, changed));

    // A match at every place around the first cuts, ASCII before and after it.
    const std::string_view needle = "XÉSSÉX";
    for (std::size_t at = 65'520; at < 65'552; ++at) {
        SCOPED_TRACE(at);
        const std::string haystack = std::string(at, 'y') + "xéßéx" + std::string(70'000, 'y');
        EXPECT_TRUE(FullUpperContains(haystack, needle));
        EXPECT_FALSE(FullUpperContains(haystack, "XÉSSÉY"));
    }
}

// Past 715,827,882 bytes one mapping call would overflow the library's 32-bit length.
TEST(TextMatch, TextsBeyondTheMappingsLengthLimit) {
    constexpr std::size_t kSize = 715'827'882 + 1'000;
    const ZeroTextWithTail text(kSize, "é");
    if (!text.mapped()) {
        GTEST_SKIP() << "no address space for a text of " << kSize << " bytes";
    }
    EXPECT_TRUE(FullUpperContains(text.view(), "É"));
    EXPECT_FALSE(FullUpperEquals(text.view(), "É"));
}

} // namespace
} // namespace qn::test
