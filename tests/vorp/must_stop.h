// For the statement of a death test or of EXPECT_THROW: a call that should stop (exit or
// throw) before it returns, as in EXPECT_EXIT(mustStop(db->Update(f)), ...). Should it
// return after all, what it returned goes to standard error, which the death test's failure
// quotes.
#pragma once

#include <cstdio>
#include <utility>

#include "vorp/vorp.h"

namespace vorp_test {

inline void mustStop(const vorp::Error& returned) {
  std::fprintf(stderr, "returned instead of stopping: %s\n",
               returned ? returned.message().c_str() : "success");
}

template <class T>
void mustStop(const std::pair<T, vorp::Error>& returned) {
  mustStop(returned.second);
}

}  // namespace vorp_test
