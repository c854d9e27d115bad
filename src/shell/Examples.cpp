// SPDX-License-Identifier: GPL-3.0-or-later
#include "Examples.h"

// The texts of data/examples, byte for byte, written by the build (see EmbedFiles.cmake).
#include "ExampleTexts.h"

namespace qn {
namespace {

constexpr TExample kExamples[] = {
    // Indented with blanks and tabs mixed, as hand-edited files often are.
    {"Specto: \"glossary\"", examples::kGlossary},
    {"Specto: \"menu\"", examples::kMenu},
    {"Specto: \"widget\"", examples::kWidget},
    {"Specto: \"web-app\"", examples::kWebApp},
    {"Specto: \"menu\" 2", examples::kMenu2},
    {"Vintora / Tessaly.dll configuration", examples::kTessalyConfiguration},
    // Seven long lines: what a web service sends, lightly broken up.
    {"Clipwell - query result", examples::kClipwellQueryResult},
    // Time stamps in microseconds, which need more than 32 bits.
    {"Palemoon (~FireFox) bookmarks", examples::kPalemoonBookmarks},
    {"Parlato configuration", examples::kParlatoConfiguration},
    {"Parlato configuration - buttons", examples::kParlatoButtons},
};

} // namespace

std::span<const TExample> Examples() noexcept {
    return kExamples;
}

} // namespace qn
