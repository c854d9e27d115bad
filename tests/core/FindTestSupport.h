// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <utility>

#include "editor/NodeFind.h"

namespace qn::test {

/// Find options from the values a table of cases lists in a row.
inline TFindOptions FindOptionsOf(std::string text, TFindIn in = TFindIn::Both,
                                  bool matchCase = false, bool wholeText = false,
                                  bool regex = false) {
    TFindOptions o;
    o.text = std::move(text);
    o.in = in;
    o.matchCase = matchCase;
    o.wholeText = wholeText;
    o.regularExpression = regex;
    return o;
}

} // namespace qn::test
