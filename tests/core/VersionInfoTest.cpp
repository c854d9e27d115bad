// SPDX-License-Identifier: GPL-3.0-or-later
#include "diagnostics/VersionInfo.h"

#include <gtest/gtest.h>

namespace qn {
namespace {

TEST(VersionText, IsMajorMinorReleaseWithoutTheBuildNumber) {
    struct Case {
        TFixedFileInfo info;
        const char* expected;
    };
    // The fourth field never reaches the text: {1, 10, 65535, 7} gives "1.10.65535", and the
    // largest 16-bit value prints in full.
    const Case kCases[] = {
        {{{0, 2, 3, 0}}, "0.2.3"},
        {{{1, 10, 65535, 7}}, "1.10.65535"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(VersionText(c.info), c.expected);
    }
    // A default-constructed TVersionInfo reports 0 in its fourth fileVersion field.
    EXPECT_EQ(TVersionInfo().FixedInfo().fileVersion[3], 0);
}

} // namespace
} // namespace qn
