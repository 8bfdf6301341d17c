// The streamed JSON text: byte for byte the text the whole-string writer made, in bounded
// pieces, stopped by a failing sink, with progress on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "model/json.h"
#include "tests/model/fixture.h"

namespace model_test {
namespace {

// The writer as it was before streaming, kept as the reference: the whole text in one string.
void refQuoted(std::string& out, std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  size_t run = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s, run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
  }
  out.append(s, run, s.size() - run);
  out += '"';
}

void refBucket(std::string& out, vorp::Bucket* b) {
  out += '{';
  bool first = true;
  b->ForEach([&](vorp::Bytes key, vorp::Bytes value) -> vorp::Error {
    vorp::Bucket* nested = value.present() ? nullptr : b->Nested(key);
    if (value.absent() && !nested) return vorp::Error();  // damaged: left out, as the tree leaves it
    if (!first) out += ',';
    first = false;
    refQuoted(out, key.view());
    out += ':';
    if (nested)
      refBucket(out, nested);
    else
      refQuoted(out, value.view());
    return vorp::Error();
  });
  out += '}';
}

std::string reference(vorp::Bucket* b) {
  std::string out;
  refBucket(out, b);
  return out;
}

constexpr int kRandomBuckets = 40;
constexpr int kManyPairs = 30000;

class ModelJson : public TempDB {
 protected:
  void SetUp() override {
    TempDB::SetUp();
    handle_->NoSync = true;  // the file's durability is not what is tested here
    std::mt19937 rng(1234);
    for (int i = 0; i < kRandomBuckets; ++i) top_.push_back(randomNode(rng, "r" + std::to_string(i), 3));
    Node many{"many", {{"inner", {}, {{"k", "v"}}}, {"void", {}, {}}}, {}};
    for (int i = 0; i < kManyPairs; ++i) many.pairs.emplace_back("key" + std::to_string(i), std::string(40, char('a' + i % 26)));
    top_.push_back(many);
    fill(top_);
  }
  // fn(bucket) for the top-level bucket name, in one read-only transaction.
  template <class Fn>
  void inBucket(const std::string& name, Fn fn) {
    ASSERT_FALSE(handle_->View([&](vorp::Tx& tx) {
      fn(tx.Bucket(vorp::Bytes::of(name)));
      return vorp::Error();
    }));
  }
  std::string out() const { return dir_ + "/out.json"; }

  std::vector<Node> top_;
};

TEST_F(ModelJson, StreamedTextIsTheWholeTextByteForByte) {
  for (const Node& n : top_) {
    SCOPED_TRACE(n.name);
    std::string want;
    inBucket(n.name, [&](vorp::Bucket* b) {
      want = reference(b);
      EXPECT_EQ(genJSONString(b), want);
    });
    ASSERT_TRUE(session().exportJSON({n.name}, out()).ok());
    EXPECT_EQ(readFile(out()), want);
    // A sub-bucket and a pair, through their paths.
    if (!n.subs.empty()) {
      inBucket(n.name, [&](vorp::Bucket* b) { want = reference(b->Nested(vorp::Bytes::of(n.subs[0].name))); });
      ASSERT_TRUE(session().exportJSON({n.name, n.subs[0].name}, out()).ok());
      EXPECT_EQ(readFile(out()), want);
    }
    if (!n.pairs.empty()) {
      const auto& [k, v] = n.pairs.back();
      want = "{";
      refQuoted(want, k);
      want += ':';
      refQuoted(want, v);
      want += '}';
      ASSERT_TRUE(session().exportJSON({n.name, k}, out()).ok());
      EXPECT_EQ(readFile(out()), want);
    }
  }
}

TEST_F(ModelJson, PiecesStayBoundedAndTheFirstFailureStops) {
  // Each piece is at most seven times the gathering size (64 KiB), whatever the bucket's size
  // and however much a big value grows by escaping.
  const size_t bound = size_t(7) << 16;
  for (const std::string name : {"many", "r0", "r7"}) {
    SCOPED_TRACE(name);
    inBucket(name, [&](vorp::Bucket* b) {
      std::string text;
      size_t pieces = 0, biggest = 0;
      ASSERT_FALSE(writeBucketJSON(b, [&](std::string_view piece) {
        ++pieces;
        biggest = std::max(biggest, piece.size());
        text += piece;
        return vorp::Error();
      }));
      EXPECT_EQ(text, reference(b));
      EXPECT_LE(biggest, bound);
      if (text.size() > bound) {
        EXPECT_GE(pieces, text.size() / bound);
      }
    });
  }
  inBucket("many", [&](vorp::Bucket* b) {
    int calls = 0;
    const vorp::Error full = vorp::Error::make("disk full");
    EXPECT_EQ(writeBucketJSON(b, [&](std::string_view) { return ++calls == 2 ? full : vorp::Error(); }), full);
    EXPECT_EQ(calls, 2);
  });
  // A single value far bigger than a piece, all of it escaped.
  const std::string controls(300000, '\x01');
  ASSERT_TRUE(session().insertPair({"r1"}, "ctl", controls).ok());
  inBucket("r1", [&](vorp::Bucket* b) {
    size_t biggest = 0;
    std::string text;
    ASSERT_FALSE(writeBucketJSON(b, [&](std::string_view piece) {
      biggest = std::max(biggest, piece.size());
      text += piece;
      return vorp::Error();
    }));
    EXPECT_LE(biggest, bound);
    EXPECT_EQ(text, reference(b));
  });
}

TEST_F(ModelJson, ProgressCountsTheEntriesWritten) {
  std::vector<Progress> seen;
  ASSERT_TRUE(session().exportJSON({"many"}, out(), [&](const Progress& p) { seen.push_back(p); }).ok());
  // Every 4,096 entries of the 30,000 pairs and 3 entries of the sub-buckets.
  ASSERT_EQ(seen.size(), size_t(kManyPairs + 3) / 4096);
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].entries, 4096 * (i + 1));
    if (i) {
      EXPECT_GT(seen[i].bytes, seen[i - 1].bytes);
    }
  }
  // Big values are told sooner: every 16 MiB of keys and values.
  seen.clear();
  Node big{"big", {}, {}};
  for (int i = 0; i < 5; ++i) big.pairs.emplace_back("v" + std::to_string(i), std::string(size_t(8) << 20, 'x'));
  fill({big});
  ASSERT_TRUE(session().exportJSON({"big"}, out(), [&](const Progress& p) { seen.push_back(p); }).ok());
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].entries, 2u);
  EXPECT_EQ(seen[1].entries, 4u);
}

}  // namespace
}  // namespace model_test
