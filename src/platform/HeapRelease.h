// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace qn {

/// Hands the free pages of the C heap back to the system. The heap keeps the memory of
/// many small blocks freed in its middle (a closed document, a cancelled clone) as its
/// own for later use: the process would go on holding it. Costs a walk over the heap's
/// free blocks; does nothing where the C library offers no such call.
void ReleaseFreeHeap() noexcept;

} // namespace qn
