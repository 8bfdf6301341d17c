// The tree's nodes, their row counts, paths, and the lookups from a Path to an item.
#include <algorithm>
#include <cstring>
#include <utility>

#include "model/tree.h"

#include "model/file_contents.h"
#include "model/row_counts.h"
#include "model/find.h"
#include "vorp/fatal.h"

using vorp::Error;
using model_detail::bucketName;
using model_detail::firstNamed;
using model_detail::pairKey;

namespace {

const char kBucketNotFound[] = "Bucket Not Found";
const char kPairNotFound[] = "Pair Not Found";
const char kInvalidPath[] = "Invalid Path";
const char kNoPath[] = "No Path";

// A lookup's miss: the item is not there, or the path cannot name one (empty).
Error notFound(const char* what) { return Error::make(vorp::ErrorKind::notFound, what); }
Error badPath(const char* what) { return Error::make(vorp::ErrorKind::invalidArgument, what); }

}  // namespace

// --- Pair

static_assert(sizeof(void*) != 8 || sizeof(Pair) == 24, "a pair of a tree held whole takes 24 bytes");

Pair::Pair(Bucket* parent, std::string_view key, std::string_view val) : parent_(parent) {
  assign(key, val);
}

Pair::Pair(Pair&& o) noexcept
    : parent_(o.parent_), bytes_(o.bytes_), keyLen_(o.keyLen_), owned_(o.owned_), valLen_(o.valLen_) {
  o.bytes_ = nullptr;
  o.owned_ = 0;
  o.keyLen_ = 0;
  o.valLen_ = 0;
}

Pair& Pair::operator=(Pair&& o) noexcept {
  if (this != &o) {
    release();
    parent_ = o.parent_;
    bytes_ = std::exchange(o.bytes_, nullptr);
    keyLen_ = o.keyLen_;
    owned_ = o.owned_;
    valLen_ = o.valLen_;
    o.owned_ = 0;
    o.keyLen_ = 0;
    o.valLen_ = 0;
  }
  return *this;
}

void Pair::release() {
  if (owned_) delete[] bytes_;
  bytes_ = nullptr;
  owned_ = 0;
}

Pair Pair::view(Bucket* parent, std::string_view key, std::string_view val) {
  // A leaf keeps a value right after its key; views that lie apart are copied.
  if (!key.empty() && !val.empty() && val.data() != key.data() + key.size()) return Pair(parent, key, val);
  Pair p;
  p.parent_ = parent;
  p.bytes_ = key.empty() ? val.data() : key.data();
  p.keyLen_ = static_cast<uint32_t>(key.size());
  p.valLen_ = static_cast<uint32_t>(val.size());
  return p;
}

void Pair::assign(std::string_view key, std::string_view val) {
  char* data = new char[key.size() + val.size()];
  if (!key.empty()) std::memcpy(data, key.data(), key.size());
  if (!val.empty()) std::memcpy(data + key.size(), val.data(), val.size());
  release();
  bytes_ = data;
  owned_ = 1;
  keyLen_ = static_cast<uint32_t>(key.size());
  valLen_ = static_cast<uint32_t>(val.size());
}

void Pair::setKey(std::string_view key) {
  std::string val(this->val());
  assign(key, val);
  if (parent_) parent_->pairsSorted_ = false;
}

void Pair::setVal(std::string_view val) {
  std::string key(this->key());
  assign(key, val);
}

void Pair::checkLive() const {
  vorp::assertThat(parent_ && parent_->file_ && parent_->file_->snapshot->live(),
                   "a pair read after its snapshot ended");
}

Path Pair::path() const {
  Path p = parent_ ? parent_->path() : Path{};
  p.emplace_back(key());
  return p;
}

// --- PairList

Pair& PairList::iterator::operator*() const { return b_->pairAt(i_); }
size_t PairList::size() const { return b_->pairCount(); }
Pair& PairList::operator[](size_t i) const { return b_->pairAt(i); }

// --- Bucket

Bucket::Bucket() = default;

Bucket::~Bucket() {
  // A deep tree is taken apart here, a bucket at a time, instead of each bucket's
  // destructor calling the next one down (which would end on the C++ stack's limit).
  std::vector<std::unique_ptr<Bucket>> doomed = std::move(subs_);
  while (!doomed.empty()) {
    std::unique_ptr<Bucket> b = std::move(doomed.back());
    doomed.pop_back();
    for (auto& c : b->subs_) doomed.push_back(std::move(c));
    b->subs_.clear();
  }
}

void Bucket::setName(std::string name) {
  // A bucket of the file not read yet is found in it by its old name.
  if (unread() && file_->snapshot->live()) findInFile();
  name_ = std::move(name);
  if (up_) up_->subsSorted_ = false;
  ++root().generation_;
}

const Bucket& Bucket::root() const {
  const Bucket* b = this;
  while (b->up_) b = b->up_;
  return *b;
}

bool Bucket::unread() const { return file_ && !file_->read; }

void Bucket::load() const {
  if (unread() && file_->snapshot->live()) file_->owner->readEntries();
}

bool Bucket::entriesKnown() const { return !unread() || !file_->snapshot->live(); }

bool Bucket::readUntil(std::chrono::steady_clock::time_point deadline) {
  if (entriesKnown()) return true;
  return readSome(deadline);
}

void Bucket::readEntries() { readSome(std::chrono::steady_clock::time_point::max()); }

bool Bucket::readSome(std::chrono::steady_clock::time_point deadline) {
  // Leaves read between two looks at the clock.
  constexpr size_t kSliceLeaves = 64;
  model_detail::FileContents& f = *file_;
  auto child = [&](std::string_view name, vorp::Bucket* engine) {
    auto c = std::make_unique<Bucket>();
    c->name_ = std::string(name);
    c->file_ = std::make_unique<model_detail::FileContents>(c.get(), f.snapshot, engine);
    c->file_->generation = f.generation;
    addBucket(std::move(c));
  };
  auto finish = [&] {
    f.read = true;
    // Sub-buckets (and their names) have appeared. Counted without a walk up to the root,
    // which a deep tree would make once a level.
    ++*f.generation;
    return true;
  };
  if (!f.started) {
    f.started = true;
    if (isRoot_) {
      // The callback never fails, and a damaged file stops in the engine: nothing to report.
      (void)f.snapshot->tx().ForEach([&](vorp::Bytes name, vorp::Bucket* b) {
        child(name.view(), b);
        return Error();
      });
      return finish();
    }
    findInFile();
    if (!f.engine) return finish();  // renamed in this tree: nothing of that name in the file
    f.index = std::make_unique<model_detail::LeafIndex>(*f.snapshot, f.engine, std::move(f.hint));
  }
  // The bucket is closed while it is read a slice at a time (opening it reads the rest),
  // so its content count grows without moving any visible row.
  do {
    const size_t before = f.index->pairCount();
    f.index->read(kSliceLeaves, [&](std::string_view name) {
      // A sub-bucket the engine cannot open by its name (a damaged file where a pair has the
      // same key) is left out, as a full load leaves it out.
      if (vorp::Bucket* nested = f.engine->Nested(vorp::Bytes::of(name))) child(name, nested);
    });
    contentChanged(static_cast<ptrdiff_t>(f.index->pairCount() - before));
  } while (!f.index->done() && std::chrono::steady_clock::now() < deadline);
  return f.index->done() ? finish() : false;
}

void Bucket::findInFile() {
  model_detail::FileContents& f = *file_;
  if (f.engine || !up_) return;
  // The top level is a bucket too (Tx::Root).
  vorp::Bucket* outer = up_->isRoot_ ? f.snapshot->tx().Root()
                        : up_->file_ ? up_->file_->engine
                                     : nullptr;
  if (outer) f.engine = outer->Nested(vorp::Bytes::of(name_));
}

bool Bucket::anyOpen() const {
  std::vector<const Bucket*> todo{this};
  while (!todo.empty()) {
    const Bucket* b = todo.back();
    todo.pop_back();
    if (b->expanded_) return true;
    for (const auto& c : b->subs_) todo.push_back(c.get());
  }
  return false;
}

const void* Bucket::contentsInFile() const {
  load();
  if (!file_ || !file_->engine || !file_->snapshot->live()) return nullptr;
  return vorp::SeenBuckets::Contents(*file_->engine);
}

size_t Bucket::pairCount() const {
  if (!file_) return pairs_.size();
  return file_->index ? file_->index->pairCount() : 0;
}

Pair& Bucket::pairAt(size_t i) const {
  if (!file_) return pairs_[i];
  auto& made = file_->made[i];
  if (!made) {
    // A dead transaction's views must not be followed: pairs made after it ended read as empty.
    const bool live = file_->snapshot->live();
    made = std::make_unique<Pair>(Pair::view(file_->owner, live ? file_->index->key(i) : "",
                                             live ? file_->index->value(i) : ""));
  }
  return *made;
}

std::string_view Bucket::pairKey(size_t i) const {
  if (!file_) return pairs_[i].key();
  if (auto it = file_->made.find(i); it != file_->made.end()) return it->second->key();
  return file_->snapshot->live() ? file_->index->key(i) : std::string_view();
}

Bucket* Bucket::parent() const { return up_ && !up_->isRoot_ ? up_ : nullptr; }

void Bucket::setExpanded(bool expanded) {
  if (isRoot_ || expanded == expanded_) return;
  if (expanded) load();
  expanded_ = expanded;
  ptrdiff_t delta = expanded ? static_cast<ptrdiff_t>(contentRows_) : -static_cast<ptrdiff_t>(contentRows_);
  rows_ += delta;
  rowsChanged(delta);
}

void Bucket::contentChanged(ptrdiff_t delta) {
  contentRows_ += delta;
  if (!expanded_) return;  // a closed bucket's own count leaves its contents out
  rows_ += delta;
  rowsChanged(delta);
}

void Bucket::rowsChanged(ptrdiff_t delta) {
  if (!up_ || delta == 0) return;
  model_detail::countsAdd(up_->subRows_, index_, static_cast<size_t>(delta));
  up_->contentChanged(delta);
}

ptrdiff_t Bucket::recount() {
  const size_t before = rows_;
  // Bottom-up over the subtree on a stack of its own: a bucket is counted once all of its
  // sub-buckets are.
  struct Level {
    Bucket* b;
    size_t next;
  };
  std::vector<Level> stack{{this, 0}};
  while (!stack.empty()) {
    Level& level = stack.back();
    if (level.next < level.b->subs_.size()) {
      Bucket* c = level.b->subs_[level.next++].get();
      stack.push_back({c, 0});
      continue;
    }
    Bucket& b = *level.b;
    stack.pop_back();
    size_t content = b.pairCount();
    b.subRows_.clear();
    for (auto& c : b.subs_) {
      content += c->rows_;
      b.subRows_.push_back(c->rows_);
    }
    model_detail::countsBuild(b.subRows_);
    b.contentRows_ = content;
    b.rows_ = b.isRoot_ ? content : 1 + (b.expanded_ ? content : 0);
  }
  return static_cast<ptrdiff_t>(rows_) - static_cast<ptrdiff_t>(before);
}

Bucket& Bucket::addBucket(std::unique_ptr<Bucket> child) {
  child->up_ = this;
  child->index_ = subs_.size();
  if (!subs_.empty() && child->name_ < subs_.back()->name_) subsSorted_ = false;
  model_detail::countsAppend(subRows_, child->rows_);
  subs_.push_back(std::move(child));
  contentChanged(static_cast<ptrdiff_t>(subs_.back()->rows_));
  return *subs_.back();
}

Pair& Bucket::addPair(std::string_view key, std::string_view val) {
  if (!pairs_.empty() && key < pairs_.back().key()) pairsSorted_ = false;
  pairs_.emplace_back(this, key, val);
  contentChanged(1);
  return pairs_.back();
}

Path Bucket::path() const {
  Path p;
  for (const Bucket* b = this; b && !b->isRoot_; b = b->up_) p.push_back(b->name_);
  std::reverse(p.begin(), p.end());
  return p;
}

ptrdiff_t Bucket::findBucket(std::string_view k) const {
  return firstNamed(subs_, subsSorted_, k, bucketName);
}

ptrdiff_t Bucket::findPair(std::string_view k) const {
  if (!file_) return firstNamed(pairs_, pairsSorted_, k, model_detail::pairKey);
  const size_t n = pairCount();
  if (pairsSorted_) {
    // The file's keys are unique and in order.
    if (n == 0 || !file_->snapshot->live()) return -1;
    const size_t i = file_->index->lowerBound(k);
    return i < n && this->pairKey(i) == k ? static_cast<ptrdiff_t>(i) : -1;
  }
  for (size_t i = 0; i < n; ++i)
    if (this->pairKey(i) == k) return static_cast<ptrdiff_t>(i);
  return -1;
}

ptrdiff_t Bucket::findLastPair(std::string_view k) const {
  if (!file_) return model_detail::lastNamed(pairs_, pairsSorted_, k, model_detail::pairKey);
  if (pairsSorted_) return findPair(k);
  for (size_t i = pairCount(); i-- > 0;)
    if (this->pairKey(i) == k) return static_cast<ptrdiff_t>(i);
  return -1;
}

Lookup<Bucket> Bucket::getBucket(std::string_view k) const {
  load();
  ptrdiff_t i = findBucket(k);
  if (i < 0) return {nullptr, notFound(kBucketNotFound)};
  return {subs_[i].get(), Error()};
}

Lookup<Pair> Bucket::getPair(std::string_view k) const {
  load();
  ptrdiff_t i = findPair(k);
  if (i < 0) return {nullptr, notFound(kPairNotFound)};
  // Pairs are owned by this bucket; handing out a mutable one lets the browser edit it.
  return {&pairAt(static_cast<size_t>(i)), Error()};
}

// --- Tree

Tree::Tree() : root_(std::make_unique<Bucket>()) {
  root_->isRoot_ = true;
  root_->expanded_ = true;
  root_->rows_ = 0;
}

Bucket& Tree::addBucket(std::unique_ptr<Bucket> bucket) { return root_->addBucket(std::move(bucket)); }

Lookup<Bucket> Tree::getBucket(std::string_view k) const { return root_->getBucket(k); }

Lookup<Bucket> Tree::walk(std::span<const std::string> names) const {
  Bucket* b = root_.get();
  for (const auto& name : names) {
    auto [child, err] = b->getBucket(name);
    if (err) return {nullptr, err};
    b = child;
  }
  return {b, Error()};
}

Lookup<Bucket> Tree::getBucketFromPath(const Path& path) const {
  if (path.empty()) return {nullptr, badPath(kInvalidPath)};
  return walk(path);
}

Lookup<Pair> Tree::getPairFromPath(const Path& path) const {
  if (path.empty()) return {nullptr, badPath(kNoPath)};
  // The enclosing bucket must be a real one: a one-element path has none.
  if (path.size() == 1) return {nullptr, notFound(kInvalidPath)};
  auto [b, err] = walk(std::span(path).first(path.size() - 1));
  if (err) return {nullptr, err};
  return b->getPair(path.back());
}

ItemLookup Tree::getGenericFromPath(const Path& path) const {
  if (auto [p, err] = getPairFromPath(path); !err) return {nullptr, p, Error()};
  if (auto [b, err] = getBucketFromPath(path); !err) return {b, nullptr, Error()};
  return {nullptr, nullptr, notFound(kInvalidPath)};
}
