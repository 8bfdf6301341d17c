// A database larger than 4 GiB, kept light: a sparse file of 64 KiB pages whose pages 4 up
// to just past 4 GiB are one leaf with overflow pages (reachable, so the check accounts for
// them, but never written), and whose bucket "data" lives beyond 4 GiB.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>

#include "tests/vorp/read_fixture.h"
#include "internals.h"

namespace vorp_test {
namespace {

using vorp::Bytes;
using vorp::Error;

constexpr size_t kPage = 65536;
constexpr uint64_t kFourGiB = uint64_t(4) << 30;
// The first page of "data": 1 MiB beyond 4 GiB.
constexpr uint64_t kFar = kFourGiB / kPage + 16;

// Every pair of the file, as "bucket/key" -> value, nested buckets included.
std::map<std::string, std::string> readAll(vorp::DB& db) {
  std::map<std::string, std::string> out;
  Error err = db.View([&](vorp::Tx& tx) {
    return tx.ForEach([&](Bytes name, vorp::Bucket* b) {
      return b->ForEach([&](Bytes k, Bytes v) {
        EXPECT_TRUE(v.present()) << "no nested buckets here";
        out[name.str() + "/" + k.str()] = v.str();
        return Error();
      });
    });
  });
  EXPECT_FALSE(err) << err.message();
  return out;
}

std::string findings(vorp::DB& db) {
  std::string all;
  Error err = db.View([&](vorp::Tx& tx) {
    auto q = tx.Check();
    while (std::optional<Error> f = q->next()) all += f->message() + "\n";
    return Error();
  });
  EXPECT_FALSE(err) << err.message();
  return all;
}

// The image: metas naming root leaf 3 and free list 2; the root holds "data" (root page
// kFar, two pairs) and "gap" (root page 4, one pair, overflow up to kFar - 1).
void writeSparseFile(const std::string& path) {
  FileBuilder head = FileBuilder::standard(kPage, 5);
  head.meta(0, 3, 2, kFar + 1).meta(1, 3, 2, kFar + 1);
  head.leaf(3, {{vorp::bucketLeafFlag, "data", bucketValue(kFar)}, {vorp::bucketLeafFlag, "gap", bucketValue(4)}});
  head.leaf(4, {{0, "near", "n"}}, uint32_t(kFar - 5));
  head.writeTo(path);
  const std::string far = leafPage(kFar, {{0, "a", "first"}, {0, "b", "second"}}, kPage);
  int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, far.data(), far.size(), off_t(kFar * kPage)), ssize_t(far.size()));
  ASSERT_EQ(::ftruncate(fd, off_t((kFar + 1) * kPage)), 0);
  ::close(fd);
}

TEST(BigFile, BeyondFourGiBOpensReadsCommitsPassesTheCheckAndReopens) {
  if (!vorp::wideAddresses) GTEST_SKIP() << "a 32-bit build maps at most 2 GiB";
  TempFile f;
  writeSparseFile(f.path);
  if (HasFatalFailure()) return;

  std::map<std::string, std::string> want = {{"data/a", "first"}, {"data/b", "second"}, {"gap/near", "n"}};
  {
    Opened o = openWith(f.path, int(kPage));
    ASSERT_FALSE(o.err) << o.err.message();
    EXPECT_GT(uint64_t(o.db->mapSize()), kFourGiB);
    EXPECT_EQ(readAll(*o.db), want);
    EXPECT_EQ(findings(*o.db), "");

    // Enough pairs for several pages; every page of the commit goes above the mark.
    Error err = o.db->Update([&](vorp::Tx& tx) {
      vorp::Bucket* data = tx.Bucket(B("data"));
      if (!data) return Error::make("no data bucket");
      for (int i = 0; i < 3000; ++i) {
        std::string k = "k" + std::to_string(100000 + i), v(100, char('a' + i % 26));
        if (Error e = data->Put(Bytes::of(k), Bytes::of(v))) return e;
        want["data/" + k] = v;
      }
      return Error();
    });
    ASSERT_FALSE(err) << err.message();
    const vorp::Meta m = o.db->meta();
    EXPECT_GT(m.pgid, kFar + 1);
    uint64_t dataRoot = 0;
    ASSERT_FALSE(o.db->View([&](vorp::TxImpl& tx) {
      dataRoot = tx.Bucket(B("data"))->header().root;
      return Error();
    }));
    EXPECT_GT(dataRoot * kPage, kFourGiB);
    EXPECT_GT(m.freelist * kPage, kFourGiB);
    EXPECT_EQ(readAll(*o.db), want);
    EXPECT_EQ(findings(*o.db), "");
    ASSERT_FALSE(o.db->Close());
  }
  Opened again = openWith(f.path, int(kPage));
  ASSERT_FALSE(again.err) << again.err.message();
  EXPECT_EQ(readAll(*again.db), want);
  EXPECT_EQ(findings(*again.db), "");
}

}  // namespace
}  // namespace vorp_test
