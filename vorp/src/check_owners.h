// For the tests of page accounting: every page the consistency check finds reachable, with
// the bucket tree it found it in, so that other walks can be held against the check's own.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "page.h"

namespace vorp {

class TxImpl;

struct CheckedPage {
  pgid head = 0;   // the page whose run covers it (itself, or a page it is an overflow of)
  pgid owner = 0;  // the root of the bucket tree it belongs to; 0: a meta or free-list page
};

struct CheckedPages {
  std::map<pgid, CheckedPage> reachable;
  std::vector<std::string> findings;
};

// Runs the check on tx and keeps its accounting of reachable pages.
CheckedPages checkedPages(TxImpl& tx);

}  // namespace vorp
