#include "db.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <vector>
#include <thread>

#include "tests/vorp/fault_sys.h"
#include "tests/vorp/must_stop.h"
#include "tests/vorp/read_fixture.h"
#include "tx.h"
#include "internals.h"

namespace vorp_test {
namespace {

using namespace std::chrono_literals;
using vorp::DBImpl;
using vorp::Error;
constexpr int64_t maxMapSizeForTest = vorp::maxMapSize;

// True when another open file description can take the lock at once.
bool lockFree(const std::string& path) {
  // flock belongs to the open file description, so a separate open competes with the handle's lock
  // even within this process. Closing the descriptor drops the probe's own lock again. A file that
  // cannot be opened counts as not free.
  int fd = ::open(path.c_str(), O_RDONLY);
  bool ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (fd >= 0) ::close(fd);
  return ok;
}

class NewFile : public ::testing::TestWithParam<int> {};

TEST_P(NewFile, IsFourPagesByteForByteAndReopensWithItsPageSize) {
  const int ps = GetParam();
  TempFile f;
  {
    // The block ends this handle before the file is read and opened a second time.
    Opened o = openWith(f.path, ps);
    ASSERT_FALSE(o.err) << o.err.message();
    EXPECT_EQ(o.db->pageSize(), ps);
  }
  std::string want = FileBuilder::standard(ps, 4).image;
  std::string got = readFile(f.path);
  ASSERT_EQ(got.size(), size_t(4 * ps));
  EXPECT_TRUE(got == want) << "new file differs from the expected layout";
  struct stat st;
  ASSERT_EQ(::stat(f.path.c_str(), &st), 0);
  // The mask removes the file type bits, so just the permissions are compared.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The page size comes from page 0, not from the system.
  Opened again = openWith(f.path, ps == 4096 ? 16384 : 4096);
  ASSERT_FALSE(again.err) << again.err.message();
  EXPECT_EQ(again.db->pageSize(), ps);
  EXPECT_EQ(again.db->freelist().count(), 0u);
}

INSTANTIATE_TEST_SUITE_P(PageSizes, NewFile, ::testing::Values(4096, 16384));

struct RefusedCase {
  const char* name;
  std::string image;
  std::string message;
};

// GoogleTest uses this to print the parameter; the name keeps a whole file image out of the test
// output.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class Refused : public ::testing::TestWithParam<RefusedCase> {};

// A refused open must give no handle, release its lock and leave the bytes alone, even though it
// has already looked into the file.
TEST_P(Refused, OpenFailsLeavesNoLockAndChangesNothing) {
  TempFile f;
  writeFile(f.path, GetParam().image);
  Opened o = openWith(f.path, 4096);
  ASSERT_TRUE(o.err);
  EXPECT_EQ(o.db, nullptr);
  EXPECT_EQ(o.err.message(), GetParam().message);
  EXPECT_TRUE(lockFree(f.path));
  EXPECT_EQ(readFile(f.path), GetParam().image);
}

// The builder is taken by value, so the poke changes a copy.
std::string damaged(FileBuilder b, size_t off, uint32_t v) { return b.poke32(off, v).image; }

// Adding 4096 to an offset moves the same field from page 0 to page 1. Where both metas are
// damaged they are damaged differently, so the message shows which page's error was reported. In
// the last case 600 ids of 8 bytes need 4800 bytes, more than one page of 4096.
INSTANTIATE_TEST_SUITE_P(
    Files, Refused,
    ::testing::Values(
        RefusedCase{"tiny", std::string(100, 'x'), "file size too small"},
        // A valid page 0 alone is still shorter than two pages.
        RefusedCase{"onePage", FileBuilder::standard(4096, 4).image.substr(0, 4096 + 100), "file size too small"},
        // Both metas fail: page 0's error is reported.
        RefusedCase{"badMagicAndBadChecksum",
                    damaged(FileBuilder(FileBuilder::standard(4096, 4)).poke32(16, 1), 4096 + 16 + 40, 99),
                    "invalid database"},
        RefusedCase{"badChecksumAndBadVersion",
                    damaged(FileBuilder(FileBuilder::standard(4096, 4)).poke32(16 + 40, 99), 4096 + 16 + 4, 3),
                    "checksum error"},
        // A meta that validates but declares an unusable page size.
        RefusedCase{"pageSizeNotPowerOfTwo", FileBuilder::standard(4096, 4).poke32(16 + 8, 1000).poke64(16 + 56, 0).image,
                    "invalid database"},
        // The free list named by the meta lies beyond the end of the file.
        RefusedCase{"freelistOutsideFile", FileBuilder(4096, 4).meta(0, 3, 9, 4).meta(1, 3, 9, 4).leaf(3, {}).image,
                    "invalid database"},
        // The free list's ids run past its page.
        RefusedCase{"freelistIdsPastPage",
                    FileBuilder::standard(4096, 4).poke32(2 * 4096 + 10, 600).image.substr(0, 4 * 4096),
                    "invalid database"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Open, DamagedPageZeroWithValidPageOneUsesPageOne) {
  TempFile f;
  // Page 0 holds the newer state (txid 2, root 4) but its checksum is broken.
  FileBuilder b = FileBuilder::standard(4096, 5);
  b.meta(2, 4, 2, 5).leaf(4, {{0, "k", "v"}}).poke32(16 + 40, 77);
  b.writeTo(f.path);
  Opened o = openWith(f.path, 4096);
  ASSERT_FALSE(o.err) << o.err.message();
  EXPECT_EQ(o.db->meta().txid, 1u);
  auto [tx, err] = o.db->Begin(false);
  ASSERT_FALSE(err);
  EXPECT_EQ(tx->root().header().root, 3u);
}

TEST(Open, ReadsALongFormFreeListSpanningPages) {
  TempFile f;
  // 0xFFFF ids need 24 + 8 * 0xFFFF bytes: pages 2 to 130.
  std::vector<uint64_t> ids;
  // The ids fall from 1000000 to 934466, so the sorted check below holds only if loading the list
  // sorts it.
  for (uint64_t i = 0; i < 0xFFFF; ++i) ids.push_back(1000000 - i);
  // The list takes 524304 bytes, which is 128 full pages and 16 bytes more: page 2 plus an
  // overflow of 128. The root leaf follows directly at page 131, the last of the 132.
  FileBuilder b(4096, 132);
  b.meta(0, 131, 2, 132).meta(1, 131, 2, 132).freelist(2, ids, 128).leaf(131, {});
  b.writeTo(f.path);
  Opened o = openWith(f.path, 4096);
  ASSERT_FALSE(o.err) << o.err.message();
  const vorp::pgids& got = o.db->freelist().ids();
  ASSERT_EQ(got.size(), 0xFFFFu);
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
  EXPECT_EQ(got.front(), 1000000u - 0xFFFE);
  EXPECT_EQ(got.back(), 1000000u);
  EXPECT_EQ(o.db->freelist().size(), 524304u);
}

TEST(Open, MissingDirectoryGivesTheSystemMessage) {
  auto [db, err] = DBImpl::Open(::testing::TempDir() + "no/such/dir/x.vorp", 0600);
  EXPECT_EQ(db, nullptr);
  EXPECT_EQ(err.message(), "No such file or directory");
}

TEST(Open, ReadOnlyNeverCreatesNorInitialisesAFile) {
  // The process id keeps test runs going on at the same time out of each other's directory.
  const std::string dir = ::testing::TempDir() + "vorp-ro-" + std::to_string(::getpid());
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  vorp::Options ro;
  ro.ReadOnly = true;
  auto [missing, err] = DBImpl::Open(dir + "/missing.vorp", 0600, &ro);
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(err.message(), "No such file or directory");
  // The failed open must not have left a new file behind either.
  EXPECT_NE(::access((dir + "/missing.vorp").c_str(), F_OK), 0);

  const std::string empty = dir + "/empty.vorp";
  ::close(::open(empty.c_str(), O_CREAT | O_WRONLY, 0600));
  auto [none, emptyErr] = DBImpl::Open(empty, 0600, &ro);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(emptyErr, vorp::ErrInvalid);
  struct stat st {};
  ASSERT_EQ(::stat(empty.c_str(), &st), 0);
  // Still empty: an open that may write would lay out four pages here.
  EXPECT_EQ(st.st_size, 0);
  ::unlink(empty.c_str());
  ::rmdir(dir.c_str());
}

TEST(Open, LockedFileTimesOutAfterAboutASecondAndStaysUntouched) {
  TempFile f;
  Opened first = openWith(f.path, 4096);
  ASSERT_FALSE(first.err);
  const std::string before = readFile(f.path);

  vorp::Options o;
  o.Timeout = 1s;
  auto start = std::chrono::steady_clock::now();
  Opened second = openWith(f.path, 4096, o);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(second.err, vorp::ErrTimeout);
  EXPECT_EQ(second.db, nullptr);
  EXPECT_GE(took, 1s);
  EXPECT_LT(took, 5s);  // generous: a loaded machine oversleeps
  // One attempt at once, then one after each sleep of at least 50 ms.
  EXPECT_GE(second.sys->flockCalls.load(), 2);
  // One second holds at most 20 sleeps of 50 ms, which with the first attempt makes 21 calls; the
  // bound leaves one to spare.
  EXPECT_LE(second.sys->flockCalls.load(), 22);
  EXPECT_EQ(readFile(f.path), before);
}

TEST(Open, TimeoutZeroRetriesUntilTheLockIsFree) {
  TempFile f;
  Opened first = openWith(f.path, 4096);
  ASSERT_FALSE(first.err);

  PageSizeSys sys(4096);
  vorp::Options o;
  o.Platform = &sys;  // Timeout 0: no limit
  std::pair<std::unique_ptr<DBImpl>, Error> second;
  std::atomic<bool> returned{false};  // second is the opener's until it has returned
  std::thread opener([&] {
    second = DBImpl::Open(f.path, 0600, &o);
    returned = true;
  });
  std::this_thread::sleep_for(400ms);
  // At about 50 ms a retry, 400 ms allow some eight attempts; asking for four leaves room for a
  // slow machine.
  EXPECT_GE(sys.flockCalls.load(), 4);
  EXPECT_FALSE(returned);
  // Closing the first handle frees the lock, so the opener's next attempt succeeds and the join
  // below can return.
  ASSERT_FALSE(first.db->Close());
  opener.join();
  ASSERT_FALSE(second.second) << second.second.message();
  EXPECT_NE(second.first, nullptr);
}

// The hook is asked only while the lock is held elsewhere, once after every attempt; its
// false ends the wait at once, long before the time-out.
TEST(Open, KeepWaitingIsAskedWhileLockedAndItsFalseGivesUp) {
  TempFile f;
  Opened first = openWith(f.path, 4096);
  ASSERT_FALSE(first.err);

  int asked = 0;
  vorp::Options o;
  o.Timeout = 1h;  // never reached: the hook ends the wait
  o.KeepWaiting = [&asked] { return ++asked < 3; };
  auto start = std::chrono::steady_clock::now();
  Opened second = openWith(f.path, 4096, o);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(second.err, vorp::ErrTimeout);
  EXPECT_EQ(second.db, nullptr);
  EXPECT_EQ(asked, 3);

  ASSERT_FALSE(first.db->Close());
  asked = 0;
  Opened third = openWith(f.path, 4096, o);  // free at once: never asked
  ASSERT_FALSE(third.err) << third.err.message();
  EXPECT_EQ(asked, 0);
}

TEST(Close, TwiceSucceedsAndEndsTransactions) {
  TempFile f;
  Opened o = openWith(f.path, 4096);
  ASSERT_FALSE(o.err);
  ASSERT_FALSE(o.db->Close());
  EXPECT_FALSE(o.db->Close());
  EXPECT_TRUE(lockFree(f.path));
  // Once closed, read and write transactions are refused with the same error.
  for (bool writable : {false, true}) EXPECT_EQ(o.db->Begin(writable).second, vorp::ErrDatabaseNotOpen);
}

TEST(Handle, StringQuotesThePath) {
  // The handle is never opened: String needs just the path. Quotes and control characters are
  // escaped, while the UTF-8 letter passes through unchanged.
  DBImpl db("/tmp/a \"b\"\n\x01ü.db");
  EXPECT_EQ(db.String(), "DB<\"/tmp/a \\\"b\\\"\\n\\x01ü.db\">");
}

TEST(Handle, MmapSizeDoublesToOneGibThenGrowsInStepsOfOneGibUpToTheLimit) {
  vorp::Mapping map;
  map.setPageSize(4096);
  constexpr int64_t GiB = int64_t(1) << 30;
  struct Case {
    int64_t size, want;
  };
  // The smallest map is 32768 bytes. Above that a size that is a power of two stays as it is and
  // others go up to the next one, so 32769 gives 65536.
  const Case common[] = {{0, 32768},         {32768, 32768},         {32769, 65536},
                         {1 << 20, 1 << 20}, {(1 << 20) + 1, 1 << 21}, {GiB, GiB}};
  // A 64-bit build maps whole GiB steps up to 256 TiB; a 32-bit one stops at 2 GiB - 1.
  const std::vector<Case> wide = {{GiB + 1, 2 * GiB},
                                  {2 * GiB - 1, 2 * GiB},
                                  {2 * GiB + 1, 3 * GiB},
                                  {5 * GiB, 5 * GiB},
                                  {maxMapSizeForTest - GiB, (int64_t(1) << 48) - GiB},
                                  {maxMapSizeForTest, maxMapSizeForTest}};
  // The step after 1 GiB would be 2 GiB, one byte over the 32-bit limit, so the result is cut to
  // the limit. The last wide case is cut in the same way, from 2^48 to 2^48 - 1.
  const std::vector<Case> narrow = {{GiB + 1, 2147483647}, {2147483647, 2147483647}};
  std::vector<Case> cases(std::begin(common), std::end(common));
  for (const Case& c : vorp::wideAddresses ? wide : narrow) cases.push_back(c);
  for (auto c : cases) {
    auto [got, err] = map.sizeFor(c.size);
    EXPECT_FALSE(err) << c.size;
    EXPECT_EQ(got, c.want) << c.size;
  }
  EXPECT_EQ(maxMapSizeForTest, vorp::wideAddresses ? int64_t(0xFFFFFFFFFFFF) : int64_t(0x7FFFFFFF));
  EXPECT_EQ(vorp::maxAllocSize, vorp::wideAddresses ? int64_t(0x7FFFFFFF) : int64_t(0x0FFFFFFF));
  EXPECT_EQ(map.sizeFor(maxMapSizeForTest + 1).second.message(), "mmap too large");
  // A size this large would overflow int64_t if it were rounded up before being compared with the
  // limit.
  EXPECT_EQ(map.sizeFor(std::numeric_limits<int64_t>::max()).second.message(), "mmap too large");
}

TEST(Handle, AllocateTakesFreeRunsOrRaisesTheMarkAndRemaps) {
  TempFile f;
  Opened o = openWith(f.path, 4096);
  ASSERT_FALSE(o.err);
  DBImpl& db = *o.db;
  ASSERT_EQ(db.mapSize(), 32768);
  auto [tx, err] = db.Begin(true);
  ASSERT_FALSE(err);

  // The transaction's runs are its new pages, placed at its own mark.
  auto [own, e0] = tx->allocate(1);
  ASSERT_FALSE(e0);
  EXPECT_EQ(own.id(), 4u);
  EXPECT_EQ(tx->meta().pgid, 5u);
  EXPECT_EQ(tx->page(4).data(), own.data());

  // Beyond the mark: minsz (10 + 2 + 1) pages reaches the map's size, so it is remapped.
  vorp::pgid mark = 10;
  auto [run, e1] = db.allocate(2, mark);
  ASSERT_FALSE(e1);
  const ::vorp::MutPage runPage(run.data(), run.size());
  EXPECT_EQ(runPage.id(), 10u);
  EXPECT_EQ(runPage.overflow(), 1u);
  EXPECT_EQ(run.size(), 2u * 4096);
  EXPECT_EQ(mark, 12u);
  EXPECT_EQ(db.mapSize(), 65536);

  // Below the map's end no remap happens.
  auto [one, e2] = db.allocate(1, mark);
  ASSERT_FALSE(e2);
  EXPECT_EQ(::vorp::MutPage(one.data(), one.size()).id(), 12u);
  EXPECT_EQ(one.size(), 4096u);
  EXPECT_EQ(db.mapSize(), 65536);

  // From the free list: the mark stays.
  db.freelist().assign({5, 6, 7}, {});
  auto [fromList, e3] = db.allocate(2, mark);
  ASSERT_FALSE(e3);
  EXPECT_EQ(::vorp::MutPage(fromList.data(), fromList.size()).id(), 5u);
  EXPECT_EQ(mark, 13u);
  EXPECT_EQ(db.freelist().ids(), vorp::pgids{7});
}

TEST(HandleDeathTest, AllocationNeverNamesAPageAtOrAboveWhatTheMapCanHold) {
  TempFile f;
  Opened o = openWith(f.path, 4096);
  ASSERT_FALSE(o.err);
  auto [tx, err] = o.db->Begin(true);
  ASSERT_FALSE(err);
  // A damaged free list naming a page above the mark: its offset could wrap onto live pages.
  o.db->freelist().assign({uint64_t(1) << 52}, {});
  EXPECT_EXIT(mustStop(tx->allocate(1)), ::testing::ExitedWithCode(vorp::kFatalExitStatus),
              "page 4503599627370496 from the free list lies above the high water mark \\(4\\)");
  o.db->freelist().assign({}, {});
  // A mark beyond what can be mapped is refused before any offset is computed from it.
  for (const uint64_t start : {uint64_t(1) << 52, ~uint64_t(0) - 1, uint64_t(maxMapSizeForTest / 4096)}) {
    vorp::pgid mark = start;
    auto [run, aerr] = o.db->allocate(1, mark);
    EXPECT_EQ(aerr.message(), "mmap allocate error: mmap too large") << start;
    EXPECT_EQ(mark, start);
  }
}

TEST(Handle, GrowSetsTheMapSizeFirstThenStepsOfAllocSize) {
  TempFile f;
  vorp::Options big;
  big.InitialMmapSize = 32 << 20;
  // With a small map the file is set to the map's size, whatever was asked. With the 32 MiB map,
  // asking for 20 MiB gives 36 MiB, 16 MiB more than asked. With NoGrowSync the file keeps its
  // four pages while the recorded size still advances.
  const struct {
    const char* name;
    vorp::Options options;
    bool noGrowSync;
    int64_t ask, wantFile, wantFilesz;
  } cases[] = {
      {"smallMap", {}, false, 100000, 32768, 32768},
      {"bigMap", big, false, 20 << 20, 36 << 20, 36 << 20},
      {"noGrowSync", {}, true, 100000, 4 * 4096, 32768},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(f.path.c_str());
    // The old file was just removed, so each case starts from a new one of four pages.
    Opened o = openWith(f.path, 4096, c.options);
    ASSERT_FALSE(o.err);
    o.db->NoGrowSync = c.noGrowSync;
    ASSERT_FALSE(o.db->grow(c.ask));
    EXPECT_EQ(readFile(f.path).size(), size_t(c.wantFile));
    EXPECT_EQ(o.db->fileSize(), c.wantFilesz);
    // At or below the length it last set: nothing happens.
    ASSERT_FALSE(o.db->grow(c.wantFilesz));
    EXPECT_EQ(o.db->fileSize(), c.wantFilesz);
  }
}

TEST(OpenDeathTest, PageBeyondTheFileStops) {
  TempFile f;
  Opened o = openWith(f.path, 4096);
  ASSERT_FALSE(o.err);
  // Four pages have ids 0 to 3, so 4 is the first one outside. The largest id guards against
  // wrapping: multiplied by 4096 it would no longer look too large.
  EXPECT_EXIT(o.db->page(4), ::testing::ExitedWithCode(vorp::kFatalExitStatus), "page 4 lies outside the file");
  EXPECT_EXIT(o.db->page(~uint64_t(0)), ::testing::ExitedWithCode(vorp::kFatalExitStatus), "lies outside the file");
}

}  // namespace
}  // namespace vorp_test
