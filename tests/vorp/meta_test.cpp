/*
 * Checks the meta record: its checksum, the order in which validation rejects it, how it is
 * written to a page, and which of two records counts as current. The tests start from one
 * consistent record and change single fields. Since the checksum covers the other fields, such a
 * change leaves it stale until it is taken again, and several cases depend on that.
 */
#include "meta.h"

#include <gtest/gtest.h>

#include "tests/vorp/read_fixture.h"
#include "db.h"
#include "vorp/fatal.h"
#include "internals.h"

namespace vorp_test {
namespace {

using vorp::Meta;

// Root 3 and freelist 2 both lie below the mark pgid 4, which write demands. The checksum comes
// last because it covers the fields set before it.
Meta validMeta(uint64_t txid) {
  Meta m;
  m.magic = vorp::magic;
  m.version = vorp::version;
  m.pageSize = 4096;
  m.root = {3, 0};
  m.freelist = 2;
  m.pgid = 4;
  m.txid = txid;
  m.checksum = m.sum64();
  return m;
}

TEST(Meta, ChecksumIsFnv1aOfTheFirst56RecordBytes) {
  // With no input the hash is the FNV-1a offset basis, so a null pointer with length 0 is allowed.
  EXPECT_EQ(vorp::fnv1a64(nullptr, 0), 0xcbf29ce484222325ull);
  EXPECT_EQ(vorp::fnv1a64(reinterpret_cast<const uint8_t*>("a"), 1), 0xaf63dc4c8601ec8cull);
  Meta m = validMeta(7);
  uint8_t rec[64];
  m.encode(rec);
  // The record has 64 bytes; the sum takes the first 56 and leaves out the checksum itself.
  EXPECT_EQ(m.checksum, fnv(rec, 56));
  EXPECT_EQ(Meta::decode(rec).checksum, m.checksum);
  EXPECT_EQ(Meta::decode(rec).txid, 7u);
}

TEST(Meta, ValidationChecksMagicThenVersionThenChecksum) {
  const struct {
    const char* name;
    uint32_t magic, version;
    bool breakSum, zeroSum;
    vorp::Error want;
  } cases[] = {
      {"valid", vorp::magic, 2, false, false, vorp::Error()},
      {"checksumZeroIsAccepted", vorp::magic, 2, true, true, vorp::Error()},
      {"badChecksum", vorp::magic, 2, true, false, vorp::ErrChecksum},
      {"badVersion", vorp::magic, 1, true, false, vorp::ErrVersionMismatch},
      {"badMagicAndVersion", 0xED0CDAEE, 3, true, false, vorp::ErrInvalid},
  };
  // Where several checks would fail, the first one decides the error: a record with wrong magic,
  // version and sum gives ErrInvalid. The "valid" case keeps the sum taken with vorp::version, so
  // it passes only while that constant is 2.
  for (const auto& c : cases) {
    Meta m = validMeta(1);
    m.magic = c.magic;
    m.version = c.version;
    if (c.breakSum) m.root.root = 9;  // changes the record after the checksum was taken
    // A stored checksum of 0 skips the comparison, so the changed root goes unnoticed.
    if (c.zeroSum) m.checksum = 0;
    EXPECT_EQ(m.validate(), c.want) << c.name << ": " << m.validate().message();
  }
}

TEST(Meta, WriteFillsTheMetaPage) {
  std::vector<uint8_t> buf(4096, 0);
  Meta m = validMeta(5);
  m.checksum = 0;
  m.write(vorp::MutPage(buf.data(), buf.size()));
  vorp::Page p(buf.data(), buf.size());
  EXPECT_EQ(p.id(), 1u);  // txid 5 goes to page 1
  EXPECT_EQ(p.flags(), vorp::metaPageFlag);
  Meta back = Meta::decode(buf.data() + 16);
  // The sum is compared directly because validate would also accept the 0 set above, had write
  // left it in place. The record follows the 16-byte page header.
  EXPECT_EQ(back.checksum, fnv(buf.data() + 16, 56));
  EXPECT_TRUE(back.validate().ok());
}

TEST(MetaDeathTest, WriteStopsOnRootOrFreelistAboveTheMark) {
  std::vector<uint8_t> buf(4096, 0);
  vorp::MutPage p(buf.data(), buf.size());
  Meta root = validMeta(2);
  // The mark is the first id out of range, so 4 against a mark of 4 is the smallest root that must
  // be refused.
  root.root.root = 4;
  EXPECT_EXIT(root.write(p), ::testing::ExitedWithCode(vorp::kFatalExitStatus),
              "^root bucket pgid \\(4\\) above high water mark \\(4\\)\n$");
  Meta fl = validMeta(2);
  fl.freelist = 9;
  EXPECT_EXIT(fl.write(p), ::testing::ExitedWithCode(vorp::kFatalExitStatus),
              "^freelist pgid \\(9\\) above high water mark \\(4\\)\n$");
}

// The current meta is chosen from two records held in a plain buffer.
class Selection : public ::testing::Test {
 protected:
  void set(int page, const Meta& m) { m.encode(recs[page]); }
  Meta current() { return Meta::current(recs[0], recs[1]); }
  uint8_t recs[2][64] = {};
};

TEST_F(Selection, LargerValidTxidWinsPageZeroOnTie) {
  const struct {
    const char* name;
    uint64_t tx0, tx1;
    bool bad0, bad1;
    uint64_t wantTxid;
    uint64_t wantRoot;  // tells the pages apart when txids are equal
  } cases[] = {
      {"pageOneNewer", 1, 2, false, false, 2, 11},
      {"pageZeroNewer", 3, 2, false, false, 3, 10},
      {"equalTxidsTakePageZero", 4, 4, false, false, 4, 10},
      {"newerButBrokenLoses", 1, 2, false, true, 1, 10},
      {"pageZeroBroken", 5, 4, true, false, 4, 11},
      // Unsigned comparison: the largest txid is newest.
      {"unsignedTxid", ~uint64_t(0), 1, false, false, ~uint64_t(0), 10},
  };
  for (const auto& c : cases) {
    Meta m0 = validMeta(c.tx0), m1 = validMeta(c.tx1);
    m0.root.root = 10;
    m1.root.root = 11;
    // Changing the root made the sum stale, so a good record needs it taken again. A bad one gets
    // 1, not 0, since 0 would pass as valid.
    m0.checksum = c.bad0 ? 1 : m0.sum64();
    m1.checksum = c.bad1 ? 1 : m1.sum64();
    set(0, m0);
    set(1, m1);
    Meta got = current();
    EXPECT_EQ(got.txid, c.wantTxid) << c.name;
    EXPECT_EQ(got.root.root, c.wantRoot) << c.name;
  }
}

TEST_F(Selection, NeitherValidStops) {
  Meta m0 = validMeta(1), m1 = validMeta(2);
  // The two records fail for different reasons, one by its magic and one by its version.
  m0.magic = 1;
  m1.version = 9;
  set(0, m0);
  set(1, m1);
  EXPECT_EXIT(current(), ::testing::ExitedWithCode(vorp::kFatalExitStatus),
              "^vorp.DB.meta\\(\\): invalid meta pages\n$");
}

}  // namespace
}  // namespace vorp_test
