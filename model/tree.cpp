// The tree's nodes, their row counts, paths, and the lookups from a Path to an item.
#include <algorithm>
#include <cstring>

#include "model/tree.h"
#include "model/row_counts.h"
#include "model/find.h"

using vorp::Error;
using model_detail::bucketName;
using model_detail::firstNamed;
using model_detail::pairKey;

namespace {

const char kBucketNotFound[] = "Bucket Not Found";
const char kPairNotFound[] = "Pair Not Found";
const char kInvalidPath[] = "Invalid Path";
const char kNoPath[] = "No Path";

}  // namespace

// --- Pair

Pair::Pair(Bucket* parent, std::string_view key, std::string_view val) : parent_(parent) {
  assign(key, val);
}

void Pair::assign(std::string_view key, std::string_view val) {
  auto data = std::make_unique_for_overwrite<char[]>(key.size() + val.size());
  if (!key.empty()) std::memcpy(data.get(), key.data(), key.size());
  if (!val.empty()) std::memcpy(data.get() + key.size(), val.data(), val.size());
  data_ = std::move(data);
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

Path Pair::GetPath() const {
  Path p = parent_ ? parent_->GetPath() : Path{};
  p.emplace_back(key());
  return p;
}

// --- Bucket

void Bucket::setName(std::string name) {
  name_ = std::move(name);
  if (up_) up_->subsSorted_ = false;
}

Bucket* Bucket::parent() const { return up_ && !up_->isRoot_ ? up_ : nullptr; }

void Bucket::setExpanded(bool expanded) {
  if (isRoot_ || expanded == expanded_) return;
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
  size_t content = pairs_.size();
  subRows_.clear();
  for (auto& c : subs_) {
    c->recount();
    content += c->rows_;
    subRows_.push_back(c->rows_);
  }
  model_detail::countsBuild(subRows_);
  size_t before = rows_;
  contentRows_ = content;
  rows_ = isRoot_ ? content : 1 + (expanded_ ? content : 0);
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

Path Bucket::GetPath() const {
  Path p;
  for (const Bucket* b = this; b && !b->isRoot_; b = b->up_) p.push_back(b->name_);
  std::reverse(p.begin(), p.end());
  return p;
}

ptrdiff_t Bucket::findBucket(std::string_view k) const {
  return firstNamed(subs_, subsSorted_, k, bucketName);
}

ptrdiff_t Bucket::findPair(std::string_view k) const {
  return firstNamed(pairs_, pairsSorted_, k, pairKey);
}

std::pair<Bucket*, Error> Bucket::getBucket(std::string_view k) const {
  ptrdiff_t i = findBucket(k);
  if (i < 0) return {nullptr, Error::make(kBucketNotFound)};
  return {subs_[i].get(), Error()};
}

std::pair<Pair*, Error> Bucket::getPair(std::string_view k) const {
  ptrdiff_t i = findPair(k);
  if (i < 0) return {nullptr, Error::make(kPairNotFound)};
  // Pairs are owned by this bucket; handing out a mutable one lets the browser edit it.
  return {const_cast<Pair*>(&pairs_[i]), Error()};
}

// --- Tree

Tree::Tree() : root_(std::make_unique<Bucket>()) {
  root_->isRoot_ = true;
  root_->expanded_ = true;
  root_->rows_ = 0;
}

Bucket& Tree::addBucket(std::unique_ptr<Bucket> bucket) { return root_->addBucket(std::move(bucket)); }

std::pair<Bucket*, Error> Tree::getBucket(std::string_view k) const { return root_->getBucket(k); }

std::pair<Bucket*, Error> Tree::walk(std::span<const std::string> names) const {
  const Bucket* b = root_.get();
  for (const auto& name : names) {
    auto [child, err] = b->getBucket(name);
    if (err) return {nullptr, err};
    b = child;
  }
  return {const_cast<Bucket*>(b), Error()};
}

std::pair<Bucket*, Error> Tree::getBucketFromPath(const Path& path) const {
  if (path.empty()) return {nullptr, Error::make(kInvalidPath)};
  return walk(path);
}

std::pair<Pair*, Error> Tree::getPairFromPath(const Path& path) const {
  if (path.empty()) return {nullptr, Error::make(kNoPath)};
  // The enclosing bucket must be a real one: a one-element path has none.
  if (path.size() == 1) return {nullptr, Error::make(kInvalidPath)};
  auto [b, err] = walk(std::span(path).first(path.size() - 1));
  if (err) return {nullptr, err};
  return b->getPair(path.back());
}

std::tuple<Bucket*, Pair*, Error> Tree::getGenericFromPath(const Path& path) const {
  if (auto [p, err] = getPairFromPath(path); !err) return {nullptr, p, Error()};
  if (auto [b, err] = getBucketFromPath(path); !err) return {b, nullptr, Error()};
  return {nullptr, nullptr, Error::make(kInvalidPath)};
}
