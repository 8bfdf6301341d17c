// The tree's nodes, their row counts, paths, and the lookups from a Path to an item.
#include <algorithm>
#include <cstring>

#include "model/tree.h"
#include "model/row_counts.h"
#include "model/find.h"

using vorp::Error;
using vorp_model_detail::bucketName;
using vorp_model_detail::firstNamed;
using vorp_model_detail::pairKey;

namespace {

const char kBucketNotFound[] = "Bucket Not Found";
const char kPairNotFound[] = "Pair Not Found";
const char kInvalidPath[] = "Invalid Path";
const char kNoPath[] = "No Path";

}  // namespace

// --- VorpPair

VorpPair::VorpPair(VorpBucket* parent, std::string_view key, std::string_view val) : parent_(parent) {
  assign(key, val);
}

void VorpPair::assign(std::string_view key, std::string_view val) {
  auto data = std::make_unique_for_overwrite<char[]>(key.size() + val.size());
  if (!key.empty()) std::memcpy(data.get(), key.data(), key.size());
  if (!val.empty()) std::memcpy(data.get() + key.size(), val.data(), val.size());
  data_ = std::move(data);
  keyLen_ = static_cast<uint32_t>(key.size());
  valLen_ = static_cast<uint32_t>(val.size());
}

void VorpPair::setKey(std::string_view key) {
  std::string val(this->val());
  assign(key, val);
  if (parent_) parent_->pairsSorted_ = false;
}

void VorpPair::setVal(std::string_view val) {
  std::string key(this->key());
  assign(key, val);
}

Path VorpPair::GetPath() const {
  Path p = parent_ ? parent_->GetPath() : Path{};
  p.emplace_back(key());
  return p;
}

// --- VorpBucket

void VorpBucket::setName(std::string name) {
  name_ = std::move(name);
  if (up_) up_->subsSorted_ = false;
}

VorpBucket* VorpBucket::parent() const { return up_ && !up_->isRoot_ ? up_ : nullptr; }

void VorpBucket::setExpanded(bool expanded) {
  if (isRoot_ || expanded == expanded_) return;
  expanded_ = expanded;
  ptrdiff_t delta = expanded ? static_cast<ptrdiff_t>(contentRows_) : -static_cast<ptrdiff_t>(contentRows_);
  rows_ += delta;
  rowsChanged(delta);
}

void VorpBucket::contentChanged(ptrdiff_t delta) {
  contentRows_ += delta;
  if (!expanded_) return;  // a closed bucket's own count leaves its contents out
  rows_ += delta;
  rowsChanged(delta);
}

void VorpBucket::rowsChanged(ptrdiff_t delta) {
  if (!up_ || delta == 0) return;
  vorp_model_detail::countsAdd(up_->subRows_, index_, static_cast<size_t>(delta));
  up_->contentChanged(delta);
}

ptrdiff_t VorpBucket::recount() {
  size_t content = pairs_.size();
  subRows_.clear();
  for (auto& c : subs_) {
    c->recount();
    content += c->rows_;
    subRows_.push_back(c->rows_);
  }
  vorp_model_detail::countsBuild(subRows_);
  size_t before = rows_;
  contentRows_ = content;
  rows_ = isRoot_ ? content : 1 + (expanded_ ? content : 0);
  return static_cast<ptrdiff_t>(rows_) - static_cast<ptrdiff_t>(before);
}

VorpBucket& VorpBucket::addBucket(std::unique_ptr<VorpBucket> child) {
  child->up_ = this;
  child->index_ = subs_.size();
  if (!subs_.empty() && child->name_ < subs_.back()->name_) subsSorted_ = false;
  vorp_model_detail::countsAppend(subRows_, child->rows_);
  subs_.push_back(std::move(child));
  contentChanged(static_cast<ptrdiff_t>(subs_.back()->rows_));
  return *subs_.back();
}

VorpPair& VorpBucket::addPair(std::string_view key, std::string_view val) {
  if (!pairs_.empty() && key < pairs_.back().key()) pairsSorted_ = false;
  pairs_.emplace_back(this, key, val);
  contentChanged(1);
  return pairs_.back();
}

Path VorpBucket::GetPath() const {
  Path p;
  for (const VorpBucket* b = this; b && !b->isRoot_; b = b->up_) p.push_back(b->name_);
  std::reverse(p.begin(), p.end());
  return p;
}

ptrdiff_t VorpBucket::findBucket(std::string_view k) const {
  return firstNamed(subs_, subsSorted_, k, bucketName);
}

ptrdiff_t VorpBucket::findPair(std::string_view k) const {
  return firstNamed(pairs_, pairsSorted_, k, pairKey);
}

std::pair<VorpBucket*, Error> VorpBucket::getBucket(std::string_view k) const {
  ptrdiff_t i = findBucket(k);
  if (i < 0) return {nullptr, Error::make(kBucketNotFound)};
  return {subs_[i].get(), Error()};
}

std::pair<VorpPair*, Error> VorpBucket::getPair(std::string_view k) const {
  ptrdiff_t i = findPair(k);
  if (i < 0) return {nullptr, Error::make(kPairNotFound)};
  // Pairs are owned by this bucket; handing out a mutable one lets the browser edit it.
  return {const_cast<VorpPair*>(&pairs_[i]), Error()};
}

// --- VorpDB

VorpDB::VorpDB() : root_(std::make_unique<VorpBucket>()) {
  root_->isRoot_ = true;
  root_->expanded_ = true;
  root_->rows_ = 0;
}

VorpBucket& VorpDB::addBucket(std::unique_ptr<VorpBucket> bucket) { return root_->addBucket(std::move(bucket)); }

std::pair<VorpBucket*, Error> VorpDB::getBucket(std::string_view k) const { return root_->getBucket(k); }

std::pair<VorpBucket*, Error> VorpDB::walk(std::span<const std::string> names) const {
  const VorpBucket* b = root_.get();
  for (const auto& name : names) {
    auto [child, err] = b->getBucket(name);
    if (err) return {nullptr, err};
    b = child;
  }
  return {const_cast<VorpBucket*>(b), Error()};
}

std::pair<VorpBucket*, Error> VorpDB::getBucketFromPath(const Path& path) const {
  if (path.empty()) return {nullptr, Error::make(kInvalidPath)};
  return walk(path);
}

std::pair<VorpPair*, Error> VorpDB::getPairFromPath(const Path& path) const {
  if (path.empty()) return {nullptr, Error::make(kNoPath)};
  // The enclosing bucket must be a real one: a one-element path has none.
  if (path.size() == 1) return {nullptr, Error::make(kInvalidPath)};
  auto [b, err] = walk(std::span(path).first(path.size() - 1));
  if (err) return {nullptr, err};
  return b->getPair(path.back());
}

std::tuple<VorpBucket*, VorpPair*, Error> VorpDB::getGenericFromPath(const Path& path) const {
  if (auto [p, err] = getPairFromPath(path); !err) return {nullptr, p, Error()};
  if (auto [b, err] = getBucketFromPath(path); !err) return {b, nullptr, Error()};
  return {nullptr, nullptr, Error::make(kInvalidPath)};
}
