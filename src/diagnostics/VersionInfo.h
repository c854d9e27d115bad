// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qn {

/// The fixed part of a version record: the four file version numbers.
struct TFixedFileInfo {
    /// Major, minor, release, build.
    std::array<std::uint16_t, 4> fileVersion{};
};

/// The version record of the running program. On this platform the build compiles the
/// record into the program, so loading it cannot fail.
class TVersionInfo {
public:
    /// Loads the running program's record.
    TVersionInfo();

    [[nodiscard]] const TFixedFileInfo& FixedInfo() const noexcept { return m_fixedInfo; }

private:
    TFixedFileInfo m_fixedInfo;
};

/// "major.minor.release" of `info`, in decimal; the build number is not shown.
[[nodiscard]] std::string VersionText(const TFixedFileInfo& info);
/// "Built yyyy/mm/dd, hh:nn:ss": when the build was configured.
[[nodiscard]] std::string BuildTimestampText();
/// The build type in capitals, for example "RELEASE" or "DEBUG".
[[nodiscard]] std::string BuildTypeText();

} // namespace qn
