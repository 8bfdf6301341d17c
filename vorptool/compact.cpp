// vorp compact SRC DST: the tree of SRC written into a new file DST, every bucket filled as
// fully as the split rule allows. Pairs go in in key order, so pages fill from the left
// and the file holds no more pages than the tree needs. DST is never overwritten.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "vorptool/command.h"
#include "vorptool/commands.h"
#include "vorptool/place.h"

namespace vorptool {

namespace {

// Bytes of keys and values after which the copy commits and goes on in a new transaction,
// so that memory stays bounded on files of any size.
constexpr uint64_t kCommitEvery = 64 << 20;

// Writes into the new file, one bucket path at a time.
class Builder {
 public:
  explicit Builder(vorp::DB& db) : db_(db) {}

  vorp::Error begin() {
    auto [tx, err] = db_.Begin(true);
    if (err) return err;
    tx_ = std::move(tx);
    // The path is open again in the new transaction, each bucket filled fully.
    open_.clear();
    for (const std::string& name : path_) {
      Place at = open_.empty() ? Place::top(*tx_) : Place(*tx_, open_.back());
      vorp::Bucket* b = at.nested(vorp::Bytes::of(name));
      b->FillPercent = 1.0;
      open_.push_back(b);
    }
    return {};
  }

  vorp::Error enter(vorp::Bytes name) {
    Place at = open_.empty() ? Place::top(*tx_) : Place(*tx_, open_.back());
    auto [b, err] = at.create(name);
    if (err) return err;
    b->FillPercent = 1.0;
    open_.push_back(b);
    path_.push_back(name.str());
    return {};
  }
  void leave() {
    open_.pop_back();
    path_.pop_back();
  }

  vorp::Error put(vorp::Bytes key, vorp::Bytes value) {
    if (vorp::Error e = open_.back()->Put(key, value)) return e;
    pending_ += key.size() + value.size();
    if (pending_ < kCommitEvery) return {};
    pending_ = 0;
    if (vorp::Error e = tx_->Commit()) return e;
    return begin();
  }

  vorp::Error commit() { return tx_->Commit(); }

 private:
  vorp::DB& db_;
  std::unique_ptr<vorp::Tx> tx_;
  std::vector<std::string> path_;
  std::vector<vorp::Bucket*> open_;
  uint64_t pending_ = 0;
};

vorp::Error copy(const Place& from, Builder& to) {
  return from.forEach([&](vorp::Bytes key, vorp::Bytes value) {
    if (value.present()) return to.put(key, value);
    if (vorp::Error e = to.enter(key)) return e;
    vorp::Error e = copy(Place(from.tx(), from.nested(key)), to);
    to.leave();
    return e;
  });
}

int64_t sizeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
}

}  // namespace

int compact(Run& r) {
  if (!r.parse()) return kUsage;
  const std::string& src = r.operands[0];
  const std::string& dst = r.operands[1];
  std::unique_ptr<vorp::DB> from = r.open(src, Access::Read);
  if (!from) return kFailed;

  // Made here, exclusively, so that an existing file is never touched; removed again when
  // the copy fails.
  int fd = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return r.fail(dst, errno == EEXIST ? "exists already; not overwritten" : std::strerror(errno));
  ::close(fd);
  auto failed = [&](const std::string& message) {
    ::unlink(dst.c_str());
    return r.fail(dst, message);
  };
  std::unique_ptr<vorp::DB> to = r.open(dst, Access::Write);
  if (!to) {
    ::unlink(dst.c_str());
    return kFailed;
  }
  // Only the last commit flushes: a file left half-written by a crash is not a copy anyway.
  to->NoSync = true;
  vorp::Error err = from->View([&](vorp::Tx& tx) {
    Builder b(*to);
    if (vorp::Error e = b.begin()) return e;
    if (vorp::Error e = copy(Place::top(tx), b)) return e;
    to->NoSync = false;
    return b.commit();
  });
  if (!err) err = to->Close();
  if (err) return failed(err.message());

  r.io.out.write(src + ": " + std::to_string(sizeOf(src)) + " bytes\n" + dst + ": " + std::to_string(sizeOf(dst)) +
                 " bytes\n");
  return r.finish(kOk);
}

}  // namespace vorptool
