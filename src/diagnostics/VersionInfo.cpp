// SPDX-License-Identifier: GPL-3.0-or-later
#include "diagnostics/VersionInfo.h"

#include "BuildInfo.h"

namespace qn {

TVersionInfo::TVersionInfo() {
    // The build number, the fourth field, is always 0 here.
    m_fixedInfo.fileVersion = {buildinfo::kVersionMajor, buildinfo::kVersionMinor,
                               buildinfo::kVersionPatch, 0};
}

std::string VersionText(const TFixedFileInfo& info) {
    const auto& v = info.fileVersion;
    // Only the first three fields appear: {1, 4, 2, 0} gives "1.4.2".
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]);
}

std::string BuildTimestampText() {
    return buildinfo::kBuildTimestamp;
}

std::string BuildTypeText() {
    return buildinfo::kBuildType;
}

} // namespace qn
