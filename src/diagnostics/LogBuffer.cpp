// SPDX-License-Identifier: GPL-3.0-or-later
#include "diagnostics/LogBuffer.h"

#include <algorithm>
#include <utility>

#include "diagnostics/Log.h"

namespace qn {

TLogBuffer::TLogBuffer(Clock clock) : m_clock(std::move(clock)) {}

TLogBuffer::~TLogBuffer() {
    // The logger outlives every window; it must not call into a destroyed buffer.
    if (m_attached) {
        TLogger::Instance().SetLineHandler({});
    }
}

void TLogBuffer::AttachToLogger() {
    TLogger::Instance().SetLineHandler(
        [this](const std::string& line, bool& handled) { OnDebugLnEvent(line, handled); });
    m_attached = true;
}

void TLogBuffer::OnDebugLnEvent(std::string_view text, bool& handled) {
    const std::size_t oldCount = m_lines.size();
    std::size_t appended = 0;
    std::string line = LogTimeStamp(m_clock()) + " ";
    // CR LF, LF and CR each end a line, as in a multi-line text control.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            line.push_back(c);
            continue;
        }
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
        }
        m_lines.push_back(std::move(line));
        line.clear();
        ++appended;
    }
    m_lines.push_back(std::move(line));
    ++appended;
    std::size_t removed = 0;
    while (m_lines.size() > kMaxLines) {
        m_lines.pop_front();
        ++removed;
    }
    handled = true;
    // A text longer than the limit also loses some of its own first lines.
    TLogBufferChange change;
    change.removedFront = std::min(removed, oldCount);
    change.appended = appended - (removed - change.removedFront);
    if (m_onChange) {
        m_onChange(change);
    }
}

void TLogBuffer::Clear() {
    m_lines.clear();
    if (m_onChange) {
        m_onChange(TLogBufferChange{true, 0, 0});
    }
}

std::string TLogBuffer::Text() const {
    std::string text;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (i > 0) {
            text.push_back('\n');
        }
        text += m_lines[i];
    }
    return text;
}

} // namespace qn
