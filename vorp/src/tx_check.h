// The consistency check of a transaction's page accounting, run on a thread of its own and
// reported through an unbuffered queue (vorp/check.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "check_owners.h"
#include "page.h"
#include "vorp/check.h"

namespace vorp {

class BucketImpl;
class TxImpl;

// One run of the check. Every finding is sent as found; once the reader has gone, the run
// ends at the next finding. The work is bounded by the file, not by what its meta claims:
// ids beyond the end of the file are reported as ranges, and the tree walk stops after
// a number of page visits proportional to the pages there are.
class Checker {
 public:
  // Checks tx on a new thread, the findings in the queue returned; an ended transaction
  // gives ErrTxClosed alone. tx must stay open and unchanged until the queue is closed.
  static std::unique_ptr<CheckQueue> start(TxImpl& tx);

 private:
  friend CheckedPages checkedPages(TxImpl& tx);
  // owners, when given, receives the owner of every reachable page (check_owners.h).
  // Made on the transaction's own thread: a writer's free ids are read from the handle's
  // list there, which the writer's lock guards.
  Checker(TxImpl& tx, CheckQueue& q, std::map<pgid, CheckedPage>* owners = nullptr);
  void run();

  enum class Entered { stop, skip, walk };
  struct Level;

  bool accounted(pgid id) const { return reachable_.count(id) || freed_.count(id); }
  void beyondTheEnd(pgid from);
  pgids freeIds() const;
  bool report(std::string message);
  Entered enter(const BucketImpl& b);
  bool buckets();
  bool pages(pgid id, int depth);

  TxImpl& tx_;
  CheckQueue& q_;
  std::map<pgid, CheckedPage>* owners_;
  pgids writerFree_;  // a writer's free and pending ids, ascending
  pgid owner_ = 0;  // the root of the bucket tree being walked
  std::unordered_set<pgid> freed_;
  std::unordered_map<pgid, Page> reachable_;
  uint64_t filePages_ = 0;   // whole pages the file holds
  uint64_t visitsLeft_ = 0;  // page visits the tree walk may still make
  bool spent_ = false;       // the walk ran out of visits
  bool damaged_ = false;     // the tree being walked has a page that cannot be read as a node
};

}  // namespace vorp
