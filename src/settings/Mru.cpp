// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Settings.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace qn {

namespace {
// Because this bound is checked before the append, a list of 21 entries loses its oldest entry and
// then gains the new one, so it stays at 21.
constexpr std::size_t kDropOldestAbove = 20;
}

bool IsStorablePath(std::string_view path) noexcept {
    return path.size() < kMaxPathBytes && path.find('\0') == std::string_view::npos;
}

void TMru::AddRecent(std::string_view fileName) {
    // An equal entry is removed first, so adding a path again moves it to the end without growing
    // the list: [a, b, c] plus b gives [a, c, b].
    const auto found = std::find(m_list.begin(), m_list.end(), fileName);
    if (found != m_list.end()) {
        m_list.erase(found);
    }
    // Checked before appending, so the list settles at 21 entries.
    if (m_list.size() > kDropOldestAbove) {
        m_list.erase(m_list.begin());
    }
    m_list.emplace_back(fileName);
}

void TMru::LoadFromJson(const TJSONData* value) {
    if (value == nullptr || value->ValueType() != JsonType::Array) {
        return;
    }
    // The list is cleared only once the value is known to be an array. Each element then goes
    // through AddRecent, so duplicates in the file keep their last position, and a file with more
    // than 21 entries keeps its last 21.
    m_list.clear();
    for (int i = 0; i < value->Count(); ++i) {
        const TJSONData& element = *value->Item(i);
        switch (element.ValueType()) {
        case JsonType::String:
        case JsonType::Number:
        case JsonType::Boolean:
            if (const std::string text = element.ToText(); IsStorablePath(text)) {
                AddRecent(text);
            }
            break;
        default: // null, array and object have no text form of their own
            break;
        }
    }
}

std::unique_ptr<TJSONArray> TMru::SaveToJson() const {
    auto array = CreateJSONArray();
    for (const std::string& path : m_list) {
        array->AddText(path);
    }
    return array;
}

void TMru::RemoveObsolete() {
    std::erase_if(m_list, [](const std::string& path) {
        std::error_code ec;
        // The error_code overload reports a failed check (missing path, no permission) as false
        // instead of throwing, so such entries are erased.
        return !std::filesystem::is_regular_file(path, ec);
    });
}

} // namespace qn
