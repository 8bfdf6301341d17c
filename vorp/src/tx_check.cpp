#include "tx_check.h"

#include <algorithm>
#include <deque>
#include <thread>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bucket.h"
#include "vorp/check.h"
#include "cursor.h"
#include "db.h"
#include "freelist.h"
#include "nesting.h"
#include "node.h"
#include "tx.h"

namespace vorp {

// --- the queue

CheckQueue::~CheckQueue() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    abandoned_ = true;
  }
  cv_.notify_all();
  if (worker.joinable()) worker.join();
}

std::optional<Error> CheckQueue::next() {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [this] { return slot_.has_value() || closed_; });
  if (!slot_) {
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    return std::nullopt;
  }
  std::optional<Error> finding = std::move(slot_);
  slot_.reset();
  cv_.notify_all();
  return finding;
}

bool CheckQueue::send(Error e) {
  std::unique_lock<std::mutex> lock(mu_);
  if (abandoned_) return false;
  slot_ = std::move(e);
  cv_.notify_all();
  cv_.wait(lock, [this] { return !slot_.has_value() || abandoned_; });
  return !abandoned_;
}

void CheckQueue::fail(std::exception_ptr e) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    failure_ = std::move(e);
  }
  close();
}

void CheckQueue::close() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
  }
  cv_.notify_all();
}

// --- the check

void Checker::run() {
  const int64_t len = tx_.db()->sys().fileSize(tx_.db()->fd());
  filePages_ = len > 0 ? uint64_t(len) / tx_.pageSize() : 0;
  visitsLeft_ = 2 * (filePages_ + tx_.newPages().size()) + 64;

  for (vorp::pgid id : freeIds()) {
    if (!freed_.insert(id).second && !report("page " + std::to_string(id) + ": already freed"))
      return;
  }

  reachable_[0] = tx_.page(0);
  reachable_[1] = tx_.page(1);
  Page fl = tx_.page(tx_.meta().freelist);
  for (vorp::pgid i = 0; i <= fl.overflow(); i++) reachable_[fl.id() + i] = fl;

  if (owners_)
    for (const auto& [id, p] : reachable_) (*owners_)[id] = {p.id(), 0};

  if (!buckets() || spent_) return;

  const vorp::pgid inFile = std::min<vorp::pgid>(tx_.meta().pgid, filePages_);
  for (vorp::pgid id = 0; id < inFile; id++) {
    if (!accounted(id) && !report("page " + std::to_string(id) + ": unreachable unfreed")) return;
  }
  beyondTheEnd(inFile);
}

// Ids from `from` up to the mark that nothing accounts for lie past the end of the file:
// one finding per run of them. Only the ids the sets hold are looked at, never every id
// below a mark that a damaged meta may put anywhere.
void Checker::beyondTheEnd(pgid from) {
  std::vector<vorp::pgid> known;
  for (const auto& [id, p] : reachable_)
    if (id >= from && id < tx_.meta().pgid) known.push_back(id);
  for (vorp::pgid id : freed_)
    if (id >= from && id < tx_.meta().pgid) known.push_back(id);
  std::sort(known.begin(), known.end());
  known.push_back(tx_.meta().pgid);
  vorp::pgid next = from;
  for (vorp::pgid id : known) {
    if (id > next) {
      std::string ids = id - 1 == next
                            ? "page " + std::to_string(next)
                            : "pages " + std::to_string(next) + "\u2013" + std::to_string(id - 1);
      if (!report(ids + ": beyond the end of the file")) return;
    }
    next = std::max(next, id + 1);
  }
}

Checker::Checker(TxImpl& tx, CheckQueue& q, std::map<pgid, CheckedPage>* owners)
    : tx_(tx), q_(q), owners_(owners) {
  if (!tx.Writable() || !tx.db()) return;
  const DBImpl& d = *tx.db();
  d.assertWriter();
  writerFree_.resize(d.freelist().count());
  d.freelist().copyAll(writerFree_);
}

// Free and pending ids, ascending. The writer's list is the handle's, which only it
// changes; a reader takes the list its own meta names, as that state wrote it, so that
// it neither races with nor is misled by a writer that has moved on.
pgids Checker::freeIds() const {
  if (tx_.Writable()) return writerFree_;
  Freelist own;
  Page p = tx_.page(tx_.meta().freelist);
  if (Freelist::readChecked(p)) own.read(p);
  pgids ids(own.count());
  own.copyAll(ids);
  return ids;
}

bool Checker::report(std::string message) {
  return q_.send(Error::make(ErrorKind::corruption, std::move(message)));
}

// The pages of a bucket's tree; Walk when its entries can be read. A bucket whose root
// is reached again (two buckets sharing a tree) is reported as the multiple reference it
// is, but its entries were walked already or are being walked.
Checker::Entered Checker::enter(const BucketImpl& b) {
  if (b.header().root == 0) return Entered::walk;  // inline: no pages of its own
  const bool again = reachable_.count(b.header().root) != 0;
  damaged_ = false;
  owner_ = b.header().root;
  if (!pages(b.header().root, 0)) return Entered::stop;
  // Reading the entries of a tree with a page out of bounds, of the wrong type or with an
  // element outside its page would stop the program; what is wrong has been reported.
  return damaged_ || again ? Entered::skip : Entered::walk;
}

// One open bucket of the walk: its cursor and what the entries before told.
struct Checker::Level {
  Level(BucketImpl* b, vorp::pgid home) : bucket(b), cursor(b), home(home) {}
  // The page of the entry at the cursor: an inline bucket's is its parent's leaf.
  vorp::pgid leaf() const {
    if (bucket->header().root == 0) return home;
    const ElemRef& e = cursor.here();
    return e.node ? e.node->pgid() : e.page.id();
  }
  BucketImpl* bucket;
  CursorImpl cursor;
  vorp::pgid home;
  bool started = false;
  bool disordered = false;  // reported once a bucket
  Bytes last;
};

// Every bucket's tree and entries, nested buckets on a stack of levels on the heap, not
// the C++ stack. False once the reader has gone or the walk is spent.
bool Checker::buckets() {
  switch (enter(tx_.root())) {
    case Entered::stop: return false;
    case Entered::skip: return true;
    case Entered::walk: break;
  }
  std::deque<Level> levels;
  std::unordered_set<vorp::pgid> path;  // roots of the open buckets
  levels.emplace_back(&tx_.root(), 0);
  path.insert(tx_.root().header().root);
  while (!levels.empty()) {
    Level& l = levels.back();
    auto [key, value] = l.started ? l.cursor.Next() : l.cursor.First();
    l.started = true;
    if (key.absent()) {
      path.erase(l.bucket->header().root);
      levels.pop_back();
      continue;
    }
    const std::string page = "page " + std::to_string(l.leaf()) + ": ";
    if (l.last.present() && key.compare(l.last) <= 0 && !l.disordered) {
      // A seek would miss keys; a walk in key order would not be one.
      l.disordered = true;
      if (!report(page + "keys out of order")) return false;
    }
    l.last = key;
    if (value.present()) {
      if (levels.size() == 1 && !report(page + "a pair at the top level")) return false;
      continue;
    }
    // Opening a bucket whose value cannot hold what it must would stop the program.
    Bytes raw = l.cursor.keyValue().value;
    if (std::string problem = bucketValueProblem(raw, l.leaf()); !problem.empty()) {
      if (!report(problem)) return false;
      continue;
    }
    // Everything but a walk opens a bucket by its name: a seek must reach this entry.
    CursorImpl named(l.bucket);
    CursorImpl::KeyValue kv = named.seek(key);
    if (kv.key.absent() || !kv.key.sameBytes(key) || !(kv.flags & bucketLeafFlag) ||
        kv.value.data() != raw.data()) {
      if (!report(page + "bucket not found by its name")) return false;
    }
    const vorp::pgid root = BucketHeader::decode(raw.data()).root;
    if (root != 0 && path.count(root)) {
      if (!report("page " + std::to_string(root) + ": bucket nested inside itself")) return false;
      continue;
    }
    BucketImpl* child = l.bucket->openBucket(raw);
    const vorp::pgid home = l.leaf();
    switch (enter(*child)) {
      case Entered::stop: return false;
      case Entered::skip: continue;
      case Entered::walk: break;
    }
    levels.emplace_back(child, home);
    path.insert(root);
  }
  return true;
}

// The page id and, below a branch, its children. A page reached again is walked again
// (each of its pages is a multiple reference), but never deeper than a tree can be and
// never for more visits than the file's pages allow, so cycles and repeats end.
bool Checker::pages(pgid id, int depth) {
  if (visitsLeft_ == 0) {
    spent_ = true;
    report("check stopped after " + std::to_string(2 * (filePages_ + tx_.newPages().size()) + 64) +
           " page visits: trees reach pages repeatedly");
    return false;
  }
  visitsLeft_--;
  Page p = tx_.pageIfInFile(id);
  if (!p) {
    // Beyond the end of the file: nothing there to read.
    damaged_ = true;
    if (id >= tx_.meta().pgid)
      return report("page " + std::to_string(id) +
                    ": out of bounds: " + std::to_string(tx_.meta().pgid));
    return report("page " + std::to_string(id) + ": beyond the end of the file");
  }
  if (p.id() >= tx_.meta().pgid) {
    damaged_ = true;
    if (!report("page " + std::to_string(p.id()) +
                ": out of bounds: " + std::to_string(tx_.meta().pgid)))
      return false;
  }
  for (vorp::pgid i = 0; i <= p.overflow(); i++) {
    vorp::pgid covered = p.id() + i;
    if (!reachable_.emplace(covered, p).second) {
      // A tree that reaches a page twice would also make a cursor read it twice.
      damaged_ = true;
      if (!report("page " + std::to_string(covered) + ": multiple references")) return false;
      reachable_[covered] = p;
    }
    if (owners_) (*owners_)[covered] = {p.id(), owner_};
  }
  if (p.id() != id || (!p.isBranch() && !p.isLeaf())) damaged_ = true;
  if (freed_.count(p.id())) {
    if (!report("page " + std::to_string(p.id()) + ": reachable freed")) return false;
  } else if (!p.isBranch() && !p.isLeaf()) {
    if (!report("page " + std::to_string(p.id()) + ": invalid type: " + p.typeName())) return false;
  } else if (std::optional<size_t> bad = p.firstElementOutside()) {
    damaged_ = true;
    if (!report("page " + std::to_string(p.id()) + ": element " + std::to_string(*bad) +
                " lies outside the page"))
      return false;
  }

  if (p.isBranch()) {
    if (depth + 1 >= maxTreeDepth) {
      damaged_ = true;  // a cursor would stop the program here
      return true;
    }
    for (size_t i = 0; i < p.count() && !p.firstElementOutside(); i++) {
      if (!pages(p.branchPgid(i), depth + 1)) return false;
    }
  }
  return true;
}

std::unique_ptr<CheckQueue> Checker::start(TxImpl& tx) {
  auto q = std::make_unique<CheckQueue>();
  CheckQueue* queue = q.get();
  std::shared_ptr<Checker> checker;
  if (tx.db()) checker.reset(new Checker(tx, *queue));
  q->worker = std::thread([checker, queue] {
    try {
      if (!checker) {
        queue->send(ErrTxClosed);  // nothing left to check
      } else {
        checker->run();
      }
      queue->close();
    } catch (...) {
      queue->fail(std::current_exception());
    }
  });
  return q;
}

CheckedPages checkedPages(TxImpl& tx) {
  CheckedPages out;
  CheckQueue q;
  Checker checker(tx, q, &out.reachable);
  q.worker = std::thread([&] {
    try {
      checker.run();
    } catch (...) {
      q.fail(std::current_exception());
      return;
    }
    q.close();
  });
  while (std::optional<Error> e = q.next()) out.findings.push_back(e->message());
  q.worker.join();
  return out;
}

}  // namespace vorp
