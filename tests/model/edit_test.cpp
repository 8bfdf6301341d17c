// The editing operations on a small file: their results, their messages, and a file left
// exactly as it was whenever one fails.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <sstream>

#include "model/json.h"
#include "tests/model/fixture.h"
#include "vorp/sys.h"

namespace model_test {
namespace {

// The expected results in the tests below are written against this content. It dumps as eleven
// lines: a/, a/b/, a/b/c/, a/b/c/y=2, a/b/x=1, a/e/, a/only/, a/only/p=1, a/k=v, a/k2=w and t/. A
// change here alters what the case tables must say, since they name these items one by one.
const std::vector<Node> kBase = {
    {"a", {{"b", {{"c", {}, {{"y", "2"}}}}, {{"x", "1"}}}, {"e", {}, {}}, {"only", {}, {{"p", "1"}}}}, {{"k", "v"}, {"k2", "w"}}},
    {"t", {}, {}},
};

// Turns a dump into a set, so comparisons ignore the order of lines and a difference shows up as
// whole items gained or lost.
std::set<std::string> lines(const std::string& dump) {
  std::set<std::string> out;
  std::istringstream in(dump);
  for (std::string l; std::getline(in, l);) out.insert(l);
  return out;
}

class ModelEdit : public TempDB {
 protected:
  void SetUp() override {
    // The base class goes first because fill writes through the database that the fixture sets up.
    TempDB::SetUp();
    fill(kBase);
  }
  // Starts again from the base content in a new file.
  void reset() {
    // The handle is closed before the name is removed, so reopen starts from no file at all.
    // Filling the edited file again instead would keep what an earlier case had added, such as a
    // bucket n.
    close();
    std::remove(path_.c_str());
    reopen();
    fill(kBase);
  }
  // bytes as a map of a file already removed, as the editor hands them over.
  static base::MappedFile mapped(const std::string& bytes) {
    // The process id keeps test processes running side by side from truncating each other's file.
    // Calls within one process reuse the name, which is free again once the previous call has
    // unlinked it.
    const std::string name = testing::TempDir() + "edit_mapped_" + std::to_string(::getpid());
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    // A short write fails here too, since the full count is compared; the cast matches the signed
    // result of write.
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    base::MappedFile m;
    // Mapping has to come before the close and the unlink, as it needs the open descriptor. A
    // POSIX mapping outlives both, so the bytes stay readable through the returned object.
    EXPECT_TRUE(m.map(fd, bytes.size()));
    ::close(fd);
    ::unlink(name.c_str());
    return m;
  }
};

// One row of the table: an operation and the difference it should make to the dump of kBase. A row
// expecting an error leaves both lists empty, which states that the content stays the same.
struct EditCase {
  const char* name;
  // Held as a callable so that it runs after reset. It must ask for session() at that moment,
  // because each reopen replaces the session and a reference taken while building the table would
  // dangle.
  std::function<vorp::Error()> op;
  const char* err;                  // "" for success
  std::vector<std::string> gone;    // lines of the dump that disappear
  std::vector<std::string> added;   // and those that appear
};

// Runs every row on a fresh base file and checks the message, the content and, on failure, the raw
// bytes. For example, renaming k onto k2 drops a/k=v and a/k2=w and adds a/k2=v, so eleven lines
// become ten. A row for insertBucket may end its path in a pair or a missing name: the new bucket
// then lands beside it, so {"a", "k"} with n gives a/n/.
TEST_F(ModelEdit, OperationsAndTheirMessages) {
  const EditCase cases[] = {
      // deleteKey
      {"delete the only pair", [this] { return session().deleteKey({"a", "only", "p"}); }, "", {"a/only/p=1"}, {}},
      {"delete a nested bucket", [this] { return session().deleteKey({"a", "b"}); }, "", {"a/b/", "a/b/c/", "a/b/c/y=2", "a/b/x=1"}, {}},
      {"delete a top-level bucket", [this] { return session().deleteKey({"t"}); }, "", {"t/"}, {}},
      {"delete under a missing bucket", [this] { return session().deleteKey({"a", "zz", "k"}); }, "deleteKey: Invalid Path", {}, {}},
      {"delete under a missing top", [this] { return session().deleteKey({"zz", "k"}); }, "deleteKey: Invalid Path", {}, {}},
      {"delete with no path", [this] { return session().deleteKey({}); }, "deleteKey: Invalid Path", {}, {}},
      {"delete a missing top", [this] { return session().deleteKey({"zz"}); }, "bucket not found", {}, {}},
      // updatePairValue
      {"update a value", [this] { return session().updatePairValue({"a", "b", "x"}, "new"); }, "", {"a/b/x=1"}, {"a/b/x=new"}},
      {"update to empty", [this] { return session().updatePairValue({"a", "k"}, ""); }, "", {"a/k=v"}, {"a/k="}},
      {"update creates a missing pair", [this] { return session().updatePairValue({"a", "e", "n"}, "1"); }, "", {}, {"a/e/n=1"}},
      {"update under a missing bucket", [this] { return session().updatePairValue({"a", "zz", "k"}, "1"); }, "updatePairValue: Invalid Path", {}, {}},
      {"update with a value taken", [this] { return session().updatePairValueMoved({"a", "b", "x"}, std::string(5000, 'n')); }, "", {"a/b/x=1"}, {"a/b/x=" + std::string(5000, 'n')}},
      {"update with a file's bytes taken", [this] { return session().updatePairValueMoved({"a", "b", "x"}, mapped(std::string(70000, 'f'))); }, "", {"a/b/x=1"}, {"a/b/x=" + std::string(70000, 'f')}},
      {"update with a value taken, under a missing bucket", [this] { return session().updatePairValueMoved({"a", "zz", "k"}, "1"); }, "updatePairValue: Invalid Path", {}, {}},
      {"update under a missing top", [this] { return session().updatePairValue({"zz", "k"}, "1"); }, "updatePairValue: Invalid Path", {}, {}},
      {"update without a key", [this] { return session().updatePairValue({"a"}, "1"); }, "updatePairValue: Invalid Path", {}, {}},
      {"update a bucket's key", [this] { return session().updatePairValue({"a", "b"}, "1"); }, "incompatible value", {}, {}},
      // updatePairKey
      {"rename a key", [this] { return session().updatePairKey({"a", "k"}, "k0"); }, "", {"a/k=v"}, {"a/k0=v"}},
      {"rename onto another pair", [this] { return session().updatePairKey({"a", "k"}, "k2"); }, "", {"a/k=v", "a/k2=w"}, {"a/k2=v"}},
      {"rename to the same key", [this] { return session().updatePairKey({"a", "k"}, "k"); }, "", {}, {}},
      {"rename onto a bucket", [this] { return session().updatePairKey({"a", "k"}, "b"); }, "incompatible value", {}, {}},
      {"rename to an empty key", [this] { return session().updatePairKey({"a", "k"}, ""); }, "key required", {}, {}},
      {"rename a missing key", [this] { return session().updatePairKey({"a", "nokey"}, "n"); }, "updatePairValue: Invalid Path", {}, {}},
      {"rename under a missing bucket", [this] { return session().updatePairKey({"a", "zz", "k"}, "n"); }, "updatePairValue: Invalid Path", {}, {}},
      {"rename a bucket as a key", [this] { return session().updatePairKey({"a", "e"}, "n"); }, "incompatible value", {}, {}},
      // insertBucket
      {"new top-level bucket", [this] { return session().insertBucket({}, "n"); }, "", {}, {"n/"}},
      {"taken top-level name", [this] { return session().insertBucket({}, "t"); }, "insertBucket: bucket already exists", {}, {}},
      {"new nested bucket", [this] { return session().insertBucket({"a", "b"}, "n"); }, "", {}, {"a/b/n/"}},
      {"taken nested name", [this] { return session().insertBucket({"a"}, "e"); }, "bucket already exists", {}, {}},
      {"beside a pair", [this] { return session().insertBucket({"a", "k"}, "n"); }, "", {}, {"a/n/"}},
      {"beside a missing name", [this] { return session().insertBucket({"a", "b", "zz"}, "n"); }, "", {}, {"a/b/n/"}},
      {"missing top", [this] { return session().insertBucket({"zz", "b"}, "n"); }, "insertBucket: Invalid Path zz", {}, {}},
      {"missing inner", [this] { return session().insertBucket({"a", "zz", "c"}, "n"); }, "insertBucket: Invalid Path 1", {}, {}},
      {"empty bucket name", [this] { return session().insertBucket({}, ""); }, "insertBucket: bucket name required", {}, {}},
      // insertPair
      {"new pair", [this] { return session().insertPair({"a", "b", "c"}, "n", "1"); }, "", {}, {"a/b/c/n=1"}},
      {"pair with an empty value", [this] { return session().insertPair({"t"}, "n", ""); }, "", {}, {"t/n="}},
      {"pair over an existing one", [this] { return session().insertPair({"a"}, "k", "new"); }, "", {"a/k=v"}, {"a/k=new"}},
      {"pair at the root", [this] { return session().insertPair({}, "n", "1"); }, "insertPair: Cannot insert pair at root", {}, {}},
      {"pair with an empty key", [this] { return session().insertPair({"a"}, "", "1"); }, "insertPair: key required", {}, {}},
      {"pair in a missing bucket", [this] { return session().insertPair({"a", "zz"}, "n", "1"); }, "insertPair: Invalid Path a/zz", {}, {}},
      {"pair in a pair", [this] { return session().insertPair({"a", "k"}, "n", "1"); }, "insertPair: Invalid Path a/k", {}, {}},
      {"pair onto a bucket", [this] { return session().insertPair({"a"}, "b", "1"); }, "insertPair: incompatible value", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    // Taken after the refill and before the operation, so a difference in the bytes can come from
    // the operation alone.
    const std::string before = fileBytes();
    std::set<std::string> want = lines(dump());
    // Guards the table itself: a line listed as gone must exist in the base dump, otherwise a
    // misspelt row would claim a loss that cannot happen.
    for (const auto& l : c.gone) ASSERT_EQ(want.erase(l), 1u) << l;
    for (const auto& l : c.added) want.insert(l);
    vorp::Error err = c.op();
    EXPECT_EQ(err.message(), c.err);
    EXPECT_EQ(lines(dump()), want);
    // Bytes are compared on failure alone, since a successful edit may rewrite pages. A success
    // that changes nothing, such as renaming k to k, is judged by its dump.
    if (err) {
      EXPECT_EQ(fileBytes(), before) << "a failed operation changed the file";
    }
  }
}

// Compares with the engine's own error values and not with text. The three calls share one file,
// which works because each of them is refused and leaves the base content for the next.
TEST_F(ModelEdit, EngineErrorsArePassedOnAsTheSameValues) {
  EXPECT_EQ(session().updatePairKey({"a", "k"}, "b"), vorp::ErrIncompatibleValue);
  EXPECT_EQ(session().insertBucket({"a"}, "e"), vorp::ErrBucketExists);
  EXPECT_EQ(session().deleteKey({"zz"}), vorp::ErrBucketNotFound);
}

// The model's context ("insertPair: ") keeps the engine error it wraps.
TEST_F(ModelEdit, WrappedEngineErrorsKeepTheirKind) {
  EXPECT_TRUE(session().insertPair({"a"}, "", "1").is(vorp::ErrKeyRequired));
  EXPECT_TRUE(session().insertPair({"a"}, "b", "1").is(vorp::ErrIncompatibleValue));
  // The counterpart to the line above: the same failure must not match a different engine error,
  // so is() has to tell the wrapped errors apart.
  EXPECT_FALSE(session().insertPair({"a"}, "b", "1").is(vorp::ErrKeyRequired));
}

TEST_F(ModelEdit, NoHandleIsAnError) {
  // The path and the name would be valid on an open database, which leaves the null handle as the
  // reason for the error.
  EXPECT_EQ(Session(nullptr).insertBucket({}, "n"), vorp::ErrDatabaseNotOpen);
}

// Everything under prefix in the dump, with prefix replaced by to.
std::set<std::string> subtree(const std::string& dump, const std::string& prefix, const std::string& to) {
  std::set<std::string> out;
  // The prefix should end in a slash, so that "moved/b/" does not also match "moved/b2/". With
  // prefix "moved/" and to "a/", "moved/b/x=1" becomes "a/b/x=1" and the bucket's own line
  // "moved/" becomes "a/". An empty result therefore means the bucket itself is gone, not just its
  // contents.
  for (const auto& l : lines(dump))
    if (l.compare(0, prefix.size(), prefix) == 0) out.insert(to + l.substr(prefix.size()));
  return out;
}

TEST_F(ModelEdit, RenameMovesTheWholeSubtree) {
  // The explicit length is needed because the value starts with a zero byte; built from the
  // literal alone, the string would be empty.
  ASSERT_TRUE(session().insertPair({"a", "b", "c"}, "z", std::string("\0bin", 4)).ok());
  ASSERT_TRUE(session().insertBucket({"a", "b", "c"}, "d").ok());
  const std::string before = dump();
  ASSERT_TRUE(session().renameBucket({"a"}, "moved").ok());
  const std::string after = dump();
  EXPECT_EQ(subtree(after, "moved/", "a/"), subtree(before, "a/", "a/"));
  EXPECT_TRUE(subtree(after, "a/", "").empty());
  EXPECT_EQ(subtree(after, "t/", ""), subtree(before, "t/", ""));

  // Still compared with the dump from before the first rename, so b must have come through both
  // moves unchanged.
  ASSERT_TRUE(session().renameBucket({"moved", "b"}, "b2").ok());
  EXPECT_EQ(subtree(dump(), "moved/b2/", ""), subtree(before, "a/b/", ""));
  EXPECT_TRUE(subtree(dump(), "moved/b/", "").empty());
}

TEST_F(ModelEdit, RenameKeepsRandomTreesExactly) {
  handle_->NoSync = true;  // the file's durability is not what is tested here
  // A fixed seed gives the same sequence of random numbers on every run, so a failing tree can be
  // reproduced.
  std::mt19937 rng(99);
  std::vector<Node> top;
  for (int i = 0; i < 12; ++i) top.push_back(randomNode(rng, "r" + std::to_string(i), 3));
  // A large bucket with buckets nested two deep beside its pairs. The 10000 pairs hold about 158
  // KB of keys and values, so the rename has to carry far more than a few small entries.
  Node many{"many", {{"inner", {{"deeper", {}, {{"d", "1"}}}}, {{"i", "2"}}}}, {}};
  for (int i = 0; i < 10000; ++i) many.pairs.emplace_back("key" + std::to_string(i), "value" + std::to_string(i));
  top.push_back(many);
  fill(top);
  // The JSON text of the bucket at path, or "missing".
  auto json = [&](const Path& path) {
    std::string text = "missing";
    EXPECT_FALSE(handle_->View([&](vorp::Tx& tx) {
      vorp::Bucket* b = tx.Bucket(vorp::Bytes::of(path[0]));
      // The first name is looked up in the transaction and the rest inside the bucket before it. A
      // name that leads to no bucket makes b null, which ends the loop and leaves the text as
      // "missing". The path needs at least one name, since path[0] is read unconditionally.
      for (size_t i = 1; b && i < path.size(); ++i) b = b->Nested(vorp::Bytes::of(path[i]));
      if (b) text = genJSONString(b);
      return vorp::Error();
    }));
    return text;
  };
  // Sub-buckets first, while their top-level buckets still have their names.
  std::vector<Path> paths;
  // Takes the last sub-bucket of each top-level bucket that has one; for many this is the path
  // many/inner.
  for (const Node& n : top)
    if (!n.subs.empty()) paths.push_back({n.name, n.subs.back().name});
  for (const Node& n : top) paths.push_back({n.name});
  // The path is copied because its last name is changed below: many/inner is renamed to inner~,
  // must then read as missing, and must give the same JSON under many/inner~. The text is taken
  // just before each rename, so the later rename of many expects inner~ inside it.
  for (Path path : paths) {
    SCOPED_TRACE(joinPath(path));
    const std::string before = json(path);
    const vorp::Error err = session().renameBucket(path, path.back() + "~");
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(json(path), "missing");
    path.back() += "~";
    EXPECT_EQ(json(path), before);
  }
}

TEST_F(ModelEdit, RenameFailuresChangeNothing) {
  struct Case {
    Path path;
    const char* name;
    const char* err;
  };
  const Case cases[] = {
      {{"a"}, "t", "insertBucket: bucket already exists"},  // taken at the top level
      {{"a", "b"}, "e", "bucket already exists"},            // taken by a sibling bucket
      {{"a", "b"}, "k", "incompatible value"},               // taken by a sibling pair
      {{"a", "b"}, "", "bucket name required"},
      {{"zz"}, "n", "renameBucket: Invalid Bucket"},
      {{"a", "zz"}, "n", "renameBucket: Invalid Path"},
      {{"a", "k"}, "n", "renameBucket: Invalid Path"},  // a pair is not a bucket
      {{}, "n", "renameBucket: Invalid Path"},
  };
  // The file is not reset between cases. Each one relies on the previous failure having left the
  // base content, which the byte comparison checks every time.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    const std::string before = fileBytes();
    EXPECT_EQ(session().renameBucket(c.path, c.name).message(), c.err);
    EXPECT_EQ(fileBytes(), before);
  }
  // The same name: nothing is read or written, and no error.
  const std::string before = fileBytes();
  // A null handle shows that the database is not touched: an operation that needed it would report
  // an error, as insertBucket does above.
  EXPECT_TRUE(Session(nullptr).renameBucket({"a", "b"}, "b").ok());
  EXPECT_EQ(fileBytes(), before);
}

TEST_F(ModelEdit, AddBucketCopyRecreatesASubtree) {
  auto tree = session().reload();
  Bucket* b = tree->getBucketFromPath({"a", "b"}).item;
  // Renames the node in memory and not in the file. The copy is written under the name the node
  // carries, while a/b stays in the file for the comparison below.
  b->setName("copy");
  ASSERT_TRUE(session().addBucketCopy({"t"}, *b).ok());
  EXPECT_EQ(subtree(dump(), "t/copy/", ""), subtree(dump(), "a/b/", ""));
  const std::string before = fileBytes();
  // The pairs of the tree from before the write are not to be read: copy from the current one.
  b = session().tree()->getBucketFromPath({"a", "b"}).item;
  b->setName("copy");
  // The first copy already put a bucket named copy in t, so a second one must be refused. The next
  // call tries t at the top level, where that name is taken as well.
  EXPECT_EQ(session().addBucketCopy({"t"}, *b).message(), "bucket already exists");
  EXPECT_EQ(session().addBucketCopy({}, *tree->getBucketFromPath({"t"}).item).message(),
            "insertBucket: bucket already exists");
  EXPECT_EQ(fileBytes(), before);
}

// Passes every call to the real system, except that it fails one chosen write (pwrite or
// pwritev, counted together) or fdatasync, counted from when it is armed.
class FailingSys : public vorp::Sys {
 public:
  // Zero-based index of the call to fail, with -1 for no failure; the same holds for failSyncAt.
  int failPwriteAt = -1;
  int failSyncAt = -1;
  ssize_t pwrite(int fd, const void* buf, size_t n, int64_t off) override {
    // The counter moves on even when the call passes, so the fault fires once: with 1, the first
    // write succeeds, the second fails and later ones go through. While disarmed, the
    // short-circuit leaves the counter alone. The comma expression sets errno and then returns -1,
    // as a failed system call would.
    if (failPwriteAt >= 0 && pwrites_++ == failPwriteAt) return errno = EIO, -1;
    return vorp::Sys::pwrite(fd, buf, n, off);
  }
  ssize_t pwritev(int fd, const iovec* iov, int iovcnt, int64_t off) override {
    if (failPwriteAt >= 0 && pwrites_++ == failPwriteAt) return errno = EIO, -1;
    return vorp::Sys::pwritev(fd, iov, iovcnt, off);
  }
  int fdatasync(int fd) override {
    if (failSyncAt >= 0 && syncs_++ == failSyncAt) return errno = EIO, -1;
    return vorp::Sys::fdatasync(fd);
  }
  void arm(int pwriteAt, int syncAt) {
    failPwriteAt = pwriteAt;
    failSyncAt = syncAt;
    // Both counters restart, so calls made before arming, such as those while opening the file, do
    // not shift the index.
    pwrites_ = syncs_ = 0;
  }

 private:
  int pwrites_ = 0;
  int syncs_ = 0;
};

TEST_F(ModelEdit, RenameThatFailsPartWayKeepsTheOldBucket) {
  const std::set<std::string> before = lines(dump());
  std::set<std::string> renamed;
  // Builds the dump expected after a complete rename: "a/b/x=1" becomes "moved/b/x=1", and "t/" is
  // kept as it is.
  for (const auto& l : before) renamed.insert(l.compare(0, 2, "a/") == 0 ? "moved/" + l.substr(2) : l);
  // A write of the commit, or either flush. The second flush follows the meta page: the
  // rename may then have reached the file although it reports a failure, but only whole.
  const std::pair<int, int> faults[] = {{0, -1}, {1, -1}, {-1, 0}, {-1, 1}};
  for (auto [pw, sync] : faults) {
    SCOPED_TRACE(testing::Message() << "pwrite " << pw << " sync " << sync);
    // Must outlive the handle opened on it. The plain reopen further down replaces that handle
    // before sys leaves scope at the end of the round.
    FailingSys sys;
    reopen(&sys);
    sys.arm(pw, sync);
    EXPECT_FALSE(session().renameBucket({"a"}, "moved").ok());
    // Disarmed before the reopen, so that closing the handle cannot run into the fault.
    sys.arm(-1, -1);
    reopen();
    // Read through a new handle on the real system, so this is what the file holds and not what
    // the failed session remembers.
    std::set<std::string> now = lines(dump());
    // The first three faults strike before the last flush, so the old content must be intact. With
    // sync at 1 either name is accepted, but a mixture of the two is not.
    if (sync != 1) {
      EXPECT_EQ(now, before);
    } else {
      EXPECT_TRUE(now == before || now == renamed) << dump();
    }
    // Puts the old name back, so that any fault listed after this one would again start from a
    // bucket named a.
    if (now == renamed) {
      ASSERT_TRUE(session().renameBucket({"moved"}, "a").ok());
    }
  }
}

}  // namespace
}  // namespace model_test
