// A value the caller keeps: PutBorrowed stores the bytes Put would, byte for byte in the
// file, reads them where the caller keeps them, and holds no view of them once its
// transaction has ended, committed or failed.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/vorp/db_content.h"
#include "tests/vorp/fault_sys.h"
#include "tests/vorp/temp_file.h"
#include "vorp/vorp.h"

namespace vorp_test {
namespace {

using vorp::Bytes;
using vorp::Error;

constexpr size_t kPage = 4096;

// Bytes that differ from page to page, so that a piece written at the wrong place shows.
std::string pattern(size_t n, char seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char(seed + i * 131 + i / 4096);
  return s;
}

// A database file of its own with 4096-byte pages, opened through a FaultSys.
struct File {
  explicit File(const std::string& prefix) : path(testFilePath(prefix)) {
    ::unlink(path.c_str());
    auto [d, err] = openDb(path, &sys);
    EXPECT_FALSE(err) << err.message();
    db = std::move(d);
  }
  ~File() {
    db.reset();
    ::unlink(path.c_str());
  }
  FaultSys sys{int(kPage)};
  std::string path;
  std::unique_ptr<vorp::DB> db;
};

// Values short and long around the size from which a commit writes them from where they lie,
// in two commits (the second replaces, adds and deletes), each put borrowed or copied.
struct Step {
  std::string key;
  std::string value;
  bool erase = false;
};
const std::vector<std::vector<Step>>& commits() {
  static const std::vector<std::vector<Step>> steps = {
      {{"a", "short"},
       {"big", pattern(1 << 20, 'b')},
       {"edge", pattern((64 << 10) - 1, 'e')},
       {"edge2", pattern(64 << 10, 'f')},
       {"empty", ""},
       {"mid", pattern(70000, 'm')}},
      {{"big", pattern(300000, 'B')},
       {"c", pattern(200, 'c')},
       {"edge", {}, true},
       {"z", pattern(3 << 20, 'z')}},
  };
  return steps;
}

Error run(vorp::DB& db, const std::vector<Step>& steps, bool borrowed) {
  return db.Update([&](vorp::Tx& tx) -> Error {
    vorp::Bucket* b = tx.Bucket(Bytes::of("b"));
    if (!b) {
      auto [made, err] = tx.CreateBucket(Bytes::of("b"));
      if (err) return err;
      b = made;
    }
    for (const Step& s : steps) {
      Error err = s.erase    ? b->Delete(Bytes::of(s.key))
                  : borrowed ? b->PutBorrowed(Bytes::of(s.key), Bytes::of(s.value))
                             : b->Put(Bytes::of(s.key), Bytes::of(s.value));
      if (err) return err;
    }
    return Error();
  });
}

TEST(PutBorrowed, CommitsTheSameFileBytesAsACopiedValue) {
  File copied("borrow_copied_");
  File borrowed("borrow_borrowed_");
  Content want;
  for (const auto& steps : commits()) {
    ASSERT_FALSE(run(*copied.db, steps, false));
    ASSERT_FALSE(run(*borrowed.db, steps, true));
    for (const Step& s : steps) {
      if (s.erase)
        want.buckets["b"].pairs.erase(s.key);
      else
        want.buckets["b"].pairs[s.key] = s.value;
    }
    EXPECT_TRUE(readFile(copied.path) == readFile(borrowed.path));
  }
  Snapshot s = snapshot(*borrowed.db);
  ASSERT_FALSE(s.err) << s.err.message();
  EXPECT_EQ(firstDifference(want, s.content), "");
  EXPECT_EQ(s.findings, std::vector<std::string>());
}

TEST(PutBorrowed, ReadsTheValueWhereTheCallerKeepsItUntilTheTransactionEnds) {
  File f("borrow_view_");
  std::string value = pattern(100000, 'v');
  ASSERT_FALSE(f.db->Update([&](vorp::Tx& tx) -> Error {
    auto [b, err] = tx.CreateBucket(Bytes::of("b"));
    if (err) return err;
    if (Error e = b->PutBorrowed(Bytes::of("k"), Bytes::of(value))) return e;
    EXPECT_EQ(b->Get(Bytes::of("k")).data(), reinterpret_cast<const uint8_t*>(value.data()));
    // An empty value is present, as Put stores it.
    if (Error e = b->PutBorrowed(Bytes::of("e"), Bytes::of(std::string()))) return e;
    EXPECT_TRUE(b->Get(Bytes::of("e")).present());
    return Error();
  }));
  const std::string stored = value;
  value.assign(value.size(), 'x');  // the engine holds no view of it now
  ASSERT_FALSE(f.db->View([&](vorp::Tx& tx) {
    EXPECT_TRUE(tx.Bucket(Bytes::of("b"))->Get(Bytes::of("k")).view() == stored);
    return Error();
  }));
  // The same errors as Put.
  ASSERT_FALSE(f.db->Update([&](vorp::Tx& tx) -> Error {
    EXPECT_TRUE(
        tx.Root()->PutBorrowed(Bytes::of("x"), Bytes::of(value)).is(vorp::ErrIncompatibleValue));
    EXPECT_TRUE(
        tx.Bucket(Bytes::of("b"))->PutBorrowed(Bytes(), Bytes::of(value)).is(vorp::ErrKeyRequired));
    return Error();
  }));
}

TEST(PutBorrowed, AFailedCommitLeavesTheFileAsItWasAndKeepsNoViewOfTheValue) {
  const struct {
    const char* step;
    FaultSys::Fault fault;
  } cases[] = {{"a write of the value fails", FaultSys::Fault::fail},
               {"a write of the value stops part way", FaultSys::Fault::failPartWay},
               {"a write of the value comes up short", FaultSys::Fault::shorten}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    File f("borrow_fail_");
    ASSERT_FALSE(run(*f.db, {{"a", "1"}}, true));
    const std::string before = readFile(f.path);

    // The value on the heap, freed once the transaction has failed: a view the engine kept
    // would be read after the free by the next commit (the address checker's build sees it).
    auto value = std::make_unique<std::string>(pattern(2 << 20, 'q'));
    f.sys.injectWhen(
        c.fault,
        [](const FaultSys::Call& call) { return call.isWrite() && call.off >= int64_t(1 << 20); },
        ENOSPC);
    Error err = run(*f.db, {{"long", *value}}, true);
    f.sys.disarm();
    if (c.fault == FaultSys::Fault::shorten) {
      // A short write is resumed: the commit goes through.
      ASSERT_FALSE(err) << err.message();
      value.reset();
      Snapshot s = snapshot(*f.db);
      EXPECT_EQ(s.content.buckets["b"].pairs["long"], pattern(2 << 20, 'q'));
      continue;
    }
    ASSERT_TRUE(err);
    EXPECT_EQ(err.errnum(), ENOSPC) << err.message();
    value.reset();
    EXPECT_EQ(readFile(f.path).size(), before.size());
    EXPECT_TRUE(readFile(f.path).substr(0, 2 * kPage) == before.substr(0, 2 * kPage));

    ASSERT_FALSE(run(*f.db, {{"after", pattern(200000, 'r')}}, true));
    Snapshot s = snapshot(*f.db);
    ASSERT_FALSE(s.err) << s.err.message();
    EXPECT_EQ(s.findings, std::vector<std::string>());
    EXPECT_EQ(s.content.buckets["b"].pairs,
              (std::map<std::string, std::string>{{"a", "1"}, {"after", pattern(200000, 'r')}}));
  }
}

}  // namespace
}  // namespace vorp_test
