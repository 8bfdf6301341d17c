// The visible rows: a pre-order walk over the open buckets, each bucket's row before the rows
// of its sub-buckets, its pairs last. The literal list builders come first; the position
// operations below give the same answers by walking down with the per-bucket row counts.
#include "model/tree.h"
#include <tuple>

#include "model/row_counts.h"
#include "model/find.h"

using vorp::Error;
using model_detail::bucketName;

std::vector<Path> Bucket::buildVisiblePathSlice(const Path& prefix) const {
  Path own = prefix;
  own.push_back(name_);
  std::vector<Path> rows{own};
  if (expanded_) {
    for (const auto& c : subs_) {
      std::vector<Path> sub = c->buildVisiblePathSlice(own);
      rows.insert(rows.end(), std::make_move_iterator(sub.begin()), std::make_move_iterator(sub.end()));
    }
    for (size_t i = 0, n = pairCount(); i < n; ++i) {
      Path row = own;
      row.emplace_back(pairKey(i));
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

std::vector<Path> Tree::buildVisiblePathSlice() const {
  std::vector<Path> rows;
  for (const auto& b : root_->subs_) {
    std::vector<Path> sub = b->buildVisiblePathSlice({});
    rows.insert(rows.end(), std::make_move_iterator(sub.begin()), std::make_move_iterator(sub.end()));
  }
  return rows;
}

// Walks over the tree's counts. A node's content rows start right after its own row (at 0
// for the hidden root); the rows of sub-bucket i start after the rows of sub-buckets 0..i-1,
// and pair i comes after all sub-bucket rows.
struct TreeRows {
  using Subs = std::vector<std::unique_ptr<Bucket>>;

  static size_t rowsBefore(const Bucket& x, size_t i) { return model_detail::countsBefore(x.subRows_, i); }
  static size_t pairsStart(const Bucket& x) { return x.contentRows_ - x.pairCount(); }

  // First row at or after start (x's first content row) whose path begins with x's path and
  // then p[d..]; x is open.
  static std::optional<size_t> firstMatch(const Bucket& x, size_t start, const Path& p, size_t d) {
    const std::string& name = p[d];
    bool last = d + 1 == p.size();
    for (size_t i : model_detail::indicesNamed(x.subs_, x.subsSorted_, name, bucketName)) {
      const Bucket& c = *x.subs_[i];
      size_t row = start + rowsBefore(x, i);
      if (last) return row;
      if (c.expanded_)
        if (auto r = firstMatch(c, row + 1, p, d + 1)) return r;
    }
    if (last && !x.isRoot_) {
      ptrdiff_t i = x.findPair(name);
      if (i >= 0) return start + pairsStart(x) + static_cast<size_t>(i);
    }
    return std::nullopt;
  }

  // Appends the path of content row j of x (open) to out.
  static void pathAt(const Bucket* x, size_t j, Path& out) {
    for (;;) {
      size_t subRows = pairsStart(*x);
      if (j >= subRows) {
        out.emplace_back(x->pairKey(j - subRows));
        return;
      }
      auto [i, offset] = model_detail::countsFind(x->subRows_, j);
      x = x->subs_[i].get();
      out.push_back(x->name_);
      if (offset == 0) return;
      j = offset - 1;
    }
  }

  // Hands x's content rows (x open) to the sink after skipping `skip` of them, until `want`
  // rows are taken; the sink enters and leaves every sub-bucket on the way, taken or not.
  // Leaves skip at 0.
  template <class Sink>
  static void emit(const Bucket& x, size_t& skip, size_t& want, Sink& sink) {
    size_t subRows = pairsStart(x), i = x.subs_.size();
    if (skip >= subRows) {
      skip -= subRows;
    } else {
      std::tie(i, skip) = model_detail::countsFind(x.subRows_, skip);
    }
    for (; i < x.subs_.size() && want > 0; ++i) {
      const Bucket& c = *x.subs_[i];
      sink.enter(c);
      if (skip == 0) {
        sink.bucketRow(c);
        --want;
      } else {
        --skip;  // c is open and the first row to take lies inside it
      }
      if (c.expanded_ && want > 0) emit(c, skip, want, sink);
      sink.leave();
    }
    for (size_t k = skip, n = x.pairCount(); k < n && want > 0; ++k, --want) sink.pairRow(x, k);
    skip = 0;
  }

  // The rows as paths.
  struct PathSink {
    Path prefix;
    std::vector<Path> out;
    void enter(const Bucket& c) { prefix.push_back(c.name_); }
    void leave() { prefix.pop_back(); }
    void bucketRow(const Bucket&) { out.push_back(prefix); }
    void pairRow(const Bucket& x, size_t k) {
      Path row = prefix;
      row.emplace_back(x.pairKey(k));
      out.push_back(std::move(row));
    }
  };

  // The rows as items and their depths.
  struct ItemSink {
    size_t depth = 0;  // of the bucket entered last
    std::vector<VisibleRow> out;
    void enter(const Bucket&) { ++depth; }
    void leave() { --depth; }
    void bucketRow(const Bucket& c) { out.push_back({&c, nullptr, depth}); }
    void pairRow(const Bucket& x, size_t k) { out.push_back({nullptr, &x.pairAt(k), depth + 1}); }
  };

  template <class Sink>
  static Sink range(const Bucket& root, size_t first, size_t count) {
    Sink sink;
    if (first >= root.rows_) return sink;
    count = std::min(count, root.rows_ - first);
    sink.out.reserve(count);
    emit(root, first, count, sink);
    return sink;
  }
};

size_t Tree::visibleRowCount() const { return root_->rows_; }

Path Tree::visiblePathAt(size_t i) const {
  Path out;
  if (i < root_->rows_) TreeRows::pathAt(root_.get(), i, out);
  return out;
}

std::vector<Path> Tree::visiblePathRange(size_t first, size_t count) const {
  return TreeRows::range<TreeRows::PathSink>(*root_, first, count).out;
}

std::vector<VisibleRow> Tree::visibleRowRange(size_t first, size_t count) const {
  return TreeRows::range<TreeRows::ItemSink>(*root_, first, count).out;
}

std::optional<size_t> Tree::visibleIndexOf(const Path& path) const {
  if (path.empty()) return std::nullopt;
  return TreeRows::firstMatch(*root_, 0, path, 0);
}

std::optional<size_t> Tree::lastRelatedVisibleIndex(const Path& path) const {
  size_t n = root_->rows_;
  if (path.empty()) return n ? std::optional<size_t>(n - 1) : std::nullopt;
  // Rows of other top-level names never agree; the last bucket of this name holds the last
  // agreeing row. Inside an agreeing bucket, a pair keyed by the next element comes after
  // every sub-bucket row, so it wins over the last sub-bucket of that name.
  ptrdiff_t top = model_detail::lastNamed(root_->subs_, root_->subsSorted_, path[0], bucketName);
  if (top < 0) return std::nullopt;
  const Bucket* c = root_->subs_[top].get();
  size_t row = TreeRows::rowsBefore(*root_, static_cast<size_t>(top));
  for (size_t d = 0;; ++d) {
    if (d + 1 == path.size()) return row + c->rows_ - 1;
    if (!c->expanded_) return row;
    const std::string& next = path[d + 1];
    ptrdiff_t pi = c->findLastPair(next);
    if (pi >= 0) return row + 1 + TreeRows::pairsStart(*c) + static_cast<size_t>(pi);
    ptrdiff_t bi = model_detail::lastNamed(c->subs_, c->subsSorted_, next, bucketName);
    if (bi < 0) return row;
    row = row + 1 + TreeRows::rowsBefore(*c, static_cast<size_t>(bi));
    c = c->subs_[bi].get();
  }
}

Path Tree::getNextVisiblePath(const Path& path) const {
  if (path.empty()) return visiblePathAt(0);
  // Rows after the first match can only match with a successor if the first one has one.
  auto i = visibleIndexOf(path);
  if (!i || *i + 1 >= root_->rows_) return {};
  return visiblePathAt(*i + 1);
}

Path Tree::getPrevVisiblePath(const Path& path) const {
  size_t n = root_->rows_;
  if (path.empty()) return n ? visiblePathAt(n - 1) : Path{};
  auto i = visibleIndexOf(path);
  if (!i) return {};
  if (*i > 0) return visiblePathAt(*i - 1);
  // The first row matched, so path is that one top-level name. The next matching row is the
  // first content row of the first bucket if it shows any, else the next top-level bucket of
  // the same name.
  const Bucket& first = *root_->subs_[0];
  if (first.rows_ > 1) return visiblePathAt(0);
  auto same = model_detail::indicesNamed(root_->subs_, root_->subsSorted_, path[0], bucketName);
  if (same.size() < 2) return {};
  return visiblePathAt(TreeRows::rowsBefore(*root_, same[1]) - 1);
}

Error Tree::toggleOpenBucket(const Path& path) {
  auto [b, err] = getBucketFromPath(path);
  if (err) return err;
  b->setExpanded(!b->expanded());
  return Error();
}

Error Tree::closeBucket(const Path& path) {
  auto [b, err] = getBucketFromPath(path);
  if (err) return err;
  b->setExpanded(false);
  return Error();
}
