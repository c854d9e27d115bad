// SPDX-License-Identifier: GPL-3.0-or-later
#include "HeapRelease.h"

#include <cstdlib> // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qn {

void ReleaseFreeHeap() noexcept {
#if defined(__GLIBC__)
    (void)::malloc_trim(0);
#endif
}

} // namespace qn
