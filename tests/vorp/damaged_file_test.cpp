// Damaged files: those the fuzzer found, made again from a valid file by one small change,
// and new files torn by a power cut. Reading and changing them must end in an engine error
// or a fatal stop with a message; never in a signal.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/vorp/db_content.h"
#include "tests/vorp/fault_sys.h"

namespace vorp_test {
namespace {

using vorp::Bytes;
using vorp::Error;

constexpr size_t kPageSize = 4096;

uint16_t load16(const std::string& f, size_t off) {
  uint16_t v;
  std::memcpy(&v, f.data() + off, 2);
  return v;
}
void store16(std::string& f, size_t off, uint16_t v) { std::memcpy(f.data() + off, &v, 2); }

// The ids of the leaf pages whose first key starts with prefix, in file order.
std::vector<size_t> leavesStartingWith(const std::string& file, const std::string& prefix) {
  std::vector<size_t> out;
  for (size_t id = 2; (id + 1) * kPageSize <= file.size(); ++id) {
    size_t p = id * kPageSize;
    if (load16(file, p + 8) != 0x02 || load16(file, p + 10) == 0) continue;
    uint32_t pos, ksize;
    std::memcpy(&pos, file.data() + p + 20, 4);
    std::memcpy(&ksize, file.data() + p + 24, 4);
    size_t key = p + 16 + pos;
    if (key + ksize <= file.size() && file.compare(key, prefix.size(), prefix) == 0) out.push_back(id);
  }
  return out;
}

class DamagedFileTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = testing::TempDir() + "damaged_" + testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
            std::to_string(::getpid()) + ".vorp";
    std::remove(path_.c_str());
  }
  void TearDown() override { std::remove(path_.c_str()); }

  // A bucket "many" of 150 pairs key-100000 ... key-100149: a branch over a few leaves.
  std::string validFile() {
    FaultSys sys(kPageSize);
    {
      auto [db, err] = openDb(path_, &sys);
      EXPECT_EQ(err, Error());
      EXPECT_EQ(db->Update([](vorp::Tx& tx) {
        auto [b, e] = tx.CreateBucket(Bytes::of("many"));
        for (int i = 0; !e && i < 150; ++i)
          e = b->Put(Bytes::of("key-" + std::to_string(100000 + i)), Bytes::of(std::string(20, 'v')));
        return e;
      }),
                Error());
    }
    return readFile(path_);
  }

  // Runs fn on the damaged file in a child process: it must end normally or by a fatal
  // stop, not by a signal.
  void expectNoCrash(const std::string& damaged, const std::function<void(vorp::DB&)>& fn) {
    writeFile(path_, damaged);
    EXPECT_EXIT(openAndRun(path_, fn), endedCleanly, "");
  }

  static void openAndRun(const std::string& path, const std::function<void(vorp::DB&)>& fn) {
    FaultSys sys(kPageSize);
    auto [db, err] = openDb(path, &sys);
    if (!err) fn(*db);
    std::exit(0);
  }

  static bool endedCleanly(int status) {
    return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == vorp::kFatalExitStatus);
  }

  std::string path_;
};

// A leaf page below a branch claims no entries. A writer that changes its neighbour and
// looks a key up in it must not index the empty node when it orders the branch's children.
TEST_F(DamagedFileTest, EmptyLeafBelowABranchInACommit) {
  std::string file = validFile();
  std::vector<size_t> leaves = leavesStartingWith(file, "key-");
  ASSERT_GE(leaves.size(), 2u);
  store16(file, leaves.back() * kPageSize + 10, 0);
  expectNoCrash(file, [](vorp::DB& db) {
    // On the damaged file the update may fail; what counts is that it does not crash.
    (void)db.Update([](vorp::Tx& tx) {
      vorp::Bucket* b = tx.Bucket(Bytes::of("many"));
      if (!b) return Error();
      if (Error e = b->Put(Bytes::of("a-first-key"), Bytes::of("v"))) return e;
      return b->Delete(Bytes::of("key-999999"));  // routed to the last, empty leaf
    });
  });
}

// The power goes out while a new file gets its first four pages. Whatever reached the disk
// is refused at open, or read and changed without a signal (a missing free-list page
// opens; the check names it and the next commit stops on it).
TEST_F(DamagedFileTest, NewFileTornByAPowerCut) {
  for (int at = 0; at < 2; ++at) {  // the write of the four pages, then its flush
    std::remove(path_.c_str());
    FaultSys sys(kPageSize);
    sys.inject(FaultSys::Fault::powerCut, at);
    auto [db, err] = openDb(path_, &sys);
    EXPECT_NE(err, Error()) << "power cut at call " << at;
    db.reset();
    for (const std::vector<bool>& keep : crashChoices(sys.pendingPieces().size(), static_cast<uint64_t>(at))) {
      expectNoCrash(sys.crashImage(keep), [](vorp::DB& reopened) {
        snapshot(reopened);
        // A torn file may refuse the change; what counts is that it does not crash.
        (void)reopened.Update([](vorp::Tx& tx) { return tx.CreateBucket(Bytes::of("b")).second; });
      });
    }
  }
}

}  // namespace
}  // namespace vorp_test
