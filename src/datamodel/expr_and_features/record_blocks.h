// The allocator of feature records and expressions. A request makes and
// drops them by the ten thousand, many too large for the general
// allocator's quick road: their blocks are kept for reuse per thread, up to
// 16,384 of each type.
#pragma once

#include "shared/block_allocator.h"

namespace tarnwick::datamodel {

template <class T>
using RecordAllocator = shared::BlockAllocator<T, 1 << 14>;

}  // namespace tarnwick::datamodel
