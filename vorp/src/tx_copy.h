// The copy of a whole database, as one transaction sees it, to a byte sink: a file that
// opens on its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "vorp/errors.h"

namespace vorp {

class TxImpl;

// Writes the copy of open transaction tx's state in order from offset 0: two meta pages for
// it, then pages 2 and up as the file holds them. The bytes written and the first error.
std::pair<int64_t, Error> writeCopy(const TxImpl& tx,
                                    const std::function<Error(const uint8_t*, size_t)>& write);

}  // namespace vorp
