// The plain copy a tree load is measured against: every bucket name, key and value of a file
// into a string of its own, all held in one vector, in one read transaction.
#pragma once

#include <string>
#include <vector>

#include "vorp/vorp.h"

namespace bench {

// Appends to out; the transaction's error, if any.
vorp::Error plainCopy(vorp::DB& handle, std::vector<std::string>& out);

}  // namespace bench
