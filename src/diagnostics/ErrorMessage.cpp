// SPDX-License-Identifier: GPL-3.0-or-later
#include "diagnostics/ErrorMessage.h"

#include <new>

namespace qn {

std::string ErrorMessageOf(const std::exception_ptr& error) noexcept {
    try {
        try {
            std::rethrow_exception(error);
        } catch (const std::bad_alloc&) {
            return "Out of memory";
        } catch (const std::exception& e) {
            return e.what();
        } catch (...) {
            return "Unknown error";
        }
    } catch (...) { // no memory left even for the message
        return {};
    }
}

} // namespace qn
