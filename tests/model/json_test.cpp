// The JSON export: exact texts of small buckets, random trees read back by a parser of its
// own, bytes that are not UTF-8 as U+FFFD, bounded pieces, the first failing write
// stopping it, progress on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

#include "model/json.h"
#include "tests/model/fixture.h"

namespace model_test {
namespace {

// The well-formed UTF-8 sequences, byte by byte (the Unicode Standard's table 3-7).
struct Range {
  unsigned char lo, hi;
};
const std::vector<std::vector<Range>> kWellFormed = {
    {{0x00, 0x7F}},
    {{0xC2, 0xDF}, {0x80, 0xBF}},
    {{0xE0, 0xE0}, {0xA0, 0xBF}, {0x80, 0xBF}},
    {{0xE1, 0xEC}, {0x80, 0xBF}, {0x80, 0xBF}},
    {{0xED, 0xED}, {0x80, 0x9F}, {0x80, 0xBF}},
    {{0xEE, 0xEF}, {0x80, 0xBF}, {0x80, 0xBF}},
    {{0xF0, 0xF0}, {0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}},
    {{0xF1, 0xF3}, {0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}},
    {{0xF4, 0xF4}, {0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}},
};

// s as the export must write it: each maximal subpart of an ill-formed sequence (the
// longest start of some well-formed sequence, at least one byte) as U+FFFD. Worked out
// from the table, apart from the decoder the writer uses.
std::string replaced(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    size_t longest = 1;
    bool whole = false;
    for (const std::vector<Range>& row : kWellFormed) {
      size_t n = 0;
      while (n < row.size() && i + n < s.size() && static_cast<unsigned char>(s[i + n]) >= row[n].lo &&
             static_cast<unsigned char>(s[i + n]) <= row[n].hi)
        ++n;
      whole = whole || n == row.size();
      if (n == row.size() || n > longest) longest = n;
      if (whole) break;
    }
    out += whole ? std::string(s.substr(i, longest)) : "\xEF\xBF\xBD";
    i += longest;
  }
  return out;
}

bool wellFormed(std::string_view s) { return replaced(s) == s; }

// What a JSON text of the export's shape says: objects whose members are strings (pairs) or
// objects (buckets), in the order written. Parsed here, independently of the writer, so the
// oracle is the meaning of the text, not a second copy of the code that writes it.
struct Parsed {
  std::string name;
  std::optional<std::string> value;  // none: a bucket
  std::vector<Parsed> members;
  bool operator==(const Parsed&) const = default;
};

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}
  // The members of the one object the text holds; fails the test on any other text.
  std::vector<Parsed> document() {
    std::vector<Parsed> top = object();
    EXPECT_EQ(i_, s_.size()) << "text after the object";
    return top;
  }

 private:
  std::vector<Parsed> object() {
    std::vector<Parsed> members;
    expect('{');
    if (peek() == '}') return ++i_, members;
    do {
      Parsed m;
      m.name = string();
      expect(':');
      if (peek() == '{')
        m.members = object();
      else
        m.value = string();
      members.push_back(std::move(m));
    } while (peek() == ',' && ++i_);
    expect('}');
    return members;
  }
  std::string string() {
    expect('"');
    std::string out;
    while (i_ < s_.size() && s_[i_] != '"') {
      const char c = s_[i_++];
      EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "raw control byte at " << i_;
      if (c != '\\') {
        out += c;
        continue;
      }
      const char e = i_ < s_.size() ? s_[i_++] : '?';
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          // The export escapes only bytes below 0x20, so \u00XX is all it writes.
          const std::string hex(s_.substr(i_, 4));
          i_ += 4;
          EXPECT_EQ(hex.substr(0, 2), "00") << "\\u" << hex;
          out += static_cast<char>(std::stoi(hex, nullptr, 16));
          break;
        }
        default: ADD_FAILURE() << "bad escape \\" << e;
      }
    }
    expect('"');
    EXPECT_TRUE(wellFormed(out)) << "a string that is not UTF-8";
    return out;
  }
  char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  void expect(char c) {
    EXPECT_EQ(peek(), c) << "at offset " << i_;
    ++i_;
  }

  std::string_view s_;
  size_t i_ = 0;
};

std::vector<Parsed> parse(std::string_view text) { return Parser(text).document(); }

// What the export of n must say: its pairs and sub-buckets in the engine's key order.
std::vector<Parsed> expected(const Node& n) {
  std::vector<Parsed> out;
  for (const auto& [k, v] : n.pairs) out.push_back({k, v, {}});
  for (const Node& sub : n.subs) out.push_back({sub.name, std::nullopt, expected(sub)});
  std::sort(out.begin(), out.end(), [](const Parsed& a, const Parsed& b) { return a.name < b.name; });
  // Replaced after the sort: the order is the one of the stored bytes.
  for (Parsed& p : out) {
    p.name = replaced(p.name);
    if (p.value) p.value = replaced(*p.value);
  }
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

// Exact texts of small buckets: the escapes, the order, nesting and the empty cases.
TEST_F(ModelJson, SmallBucketsAsExactTexts) {
  const struct {
    const char* name;
    Node bucket;
    std::string text;
  } cases[] = {
      {"empty", {"e", {}, {}}, "{}"},
      {"pairs in key order", {"p", {}, {{"b", "2"}, {"a", "1"}, {"B", "upper first"}}},
       R"({"B":"upper first","a":"1","b":"2"})"},
      {"escapes", {"x", {}, {{"q\"b\\", std::string("\b\f\n\r\t\x01\x1f\0", 8)}}},
       R"({"q\"b\\":"\b\f\n\r\t\u0001\u001f\u0000"})"},
      {"UTF-8 as it is, other bytes as U+FFFD", {"u", {}, {{"caf\xc3\xa9", "\xff\xfe/"}}},
       "{\"caf\xc3\xa9\":\"\xef\xbf\xbd\xef\xbf\xbd/\"}"},
      {"nested and empty buckets", {"n", {{"in", {{"deep", {}, {{"k", "v"}}}, {"void", {}, {}}}, {{"a", ""}}}}, {{"z", "last"}}},
       R"({"in":{"a":"","deep":{"k":"v"},"void":{}},"z":"last"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fill({c.bucket});
    inBucket(c.bucket.name, [&](vorp::Bucket* b) { EXPECT_EQ(genJSONString(b), c.text); });
    ASSERT_TRUE(session().exportJSON({c.bucket.name}, out()).ok());
    EXPECT_EQ(readFile(out()), c.text);
  }
}

// Every kind of byte string, as the key and as the value of a pair: valid UTF-8 comes out
// byte for byte, every ill-formed sequence as one U+FFFD for each maximal subpart, and the
// text is always UTF-8 JSON.
TEST_F(ModelJson, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  const std::string fffd = "\xef\xbf\xbd";
  // Runs of plain text go eight bytes a step: escapes at each offset within a step.
  std::string longText;
  for (const char* e : {"\"", "\\", "\x01", "\x1f", "\n", "\xc3\xa9", "\x7f"})
    for (int offset = 0; offset < 9; ++offset)
      longText += std::string(size_t(offset), 'a') + e + "0123456789";
  const struct {
    const char* what;
    std::string bytes;
    std::string read;  // what a JSON reader gets back
  } cases[] = {
      {"ascii", "plain", "plain"},
      {"two, three and four bytes", "\xc3\xa9\xe2\x86\x92\xf0\x9f\x98\x80",
       "\xc3\xa9\xe2\x86\x92\xf0\x9f\x98\x80"},
      {"the edges of the ranges",
       "\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xf4\x8f\xbf\xbf",
       "\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xf4\x8f\xbf\xbf"},
      {"a stored U+FFFD stays", fffd, fffd},
      {"a lone continuation byte", "a\x80z", "a" + fffd + "z"},
      {"continuation bytes, one each", "\x80\xbf", fffd + fffd},
      {"bytes that start nothing", "\xc0\xc1\xf5\xff", fffd + fffd + fffd + fffd},
      {"an overlong two-byte form", "\xc0\xaf", fffd + fffd},
      {"an overlong three-byte form", "\xe0\x80\xaf", fffd + fffd + fffd},
      {"an overlong four-byte form", "\xf0\x80\x80\xaf", fffd + fffd + fffd + fffd},
      {"a surrogate", "\xed\xa0\x80", fffd + fffd + fffd},
      {"above U+10FFFF", "\xf4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"a three-byte start cut short by a letter", "\xe2\x86z", fffd + "z"},
      {"a four-byte start cut short by another start", "\xf0\x9f\x98\xc3\xa9", fffd + "\xc3\xa9"},
      {"a lead byte cut short by a letter", "\xc3z", fffd + "z"},
      {"cut short at the end", "ok\xf0\x9f\x98", "ok" + fffd},
      {"escapes beside", "\"\xff\n", "\"" + fffd + "\n"},
      {"text longer than eight bytes between escapes", longText, longText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fill({{"t", {}, {{c.bytes, c.bytes}}}});
    ASSERT_TRUE(session().exportJSON({"t"}, out()).ok());
    const std::string text = readFile(out());
    EXPECT_TRUE(wellFormed(text));
    EXPECT_EQ(parse(text), std::vector<Parsed>({{c.read, c.read, {}}}));
    ASSERT_TRUE(session().deleteKey({"t"}).ok());
  }
  // Valid UTF-8 is written byte for byte: only the escapes differ from the stored bytes.
  fill({{"v", {}, {{"caf\xc3\xa9", "\xe2\x86\x92\xf0\x9f\x98\x80"}}}});
  ASSERT_TRUE(session().exportJSON({"v"}, out()).ok());
  EXPECT_EQ(readFile(out()), "{\"caf\xc3\xa9\":\"\xe2\x86\x92\xf0\x9f\x98\x80\"}");
  // A value far longer than a piece, cut into slices where a sequence would straddle the
  // cut: no valid sequence is broken, no invalid one counted twice.
  for (size_t shift = 0; shift < 4; ++shift) {
    SCOPED_TRACE(shift);
    std::string big(shift, 'a');
    while (big.size() < 300000) big += "\xf0\x9f\x98\x80\xe2\x86\x92\xc3\xa9\xe2\x86\x80\x80\x80\x80\x80";
    fill({{"big", {}, {{"k", big}}}});
    ASSERT_TRUE(session().exportJSON({"big"}, out()).ok());
    EXPECT_EQ(parse(readFile(out())), std::vector<Parsed>({{"k", replaced(big), {}}}));
    ASSERT_TRUE(session().deleteKey({"big"}).ok());
  }
}

// Random trees of awkward bytes: the file says exactly what the bucket holds, and the
// streamed file is byte for byte the text written in one string.
TEST_F(ModelJson, StreamedTextSaysWhatTheBucketHolds) {
  for (const Node& n : top_) {
    SCOPED_TRACE(n.name);
    std::string whole;
    inBucket(n.name, [&](vorp::Bucket* b) { whole = genJSONString(b); });
    EXPECT_EQ(parse(whole), expected(n));
    ASSERT_TRUE(session().exportJSON({n.name}, out()).ok());
    EXPECT_EQ(readFile(out()), whole);
    // A sub-bucket and a pair, through their paths.
    if (!n.subs.empty()) {
      ASSERT_TRUE(session().exportJSON({n.name, n.subs[0].name}, out()).ok());
      EXPECT_EQ(parse(readFile(out())), expected(n.subs[0]));
    }
    if (!n.pairs.empty()) {
      const auto& [k, v] = n.pairs.back();
      ASSERT_TRUE(session().exportJSON({n.name, k}, out()).ok());
      const std::vector<Parsed> pair{{replaced(k), replaced(v), {}}};
      EXPECT_EQ(parse(readFile(out())), pair);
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
      EXPECT_EQ(text, genJSONString(b));
      EXPECT_EQ(parse(text), expected(*std::find_if(top_.begin(), top_.end(), [&](const Node& n) { return n.name == name; })));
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
    EXPECT_EQ(text, genJSONString(b));
    const std::vector<Parsed> members = parse(text);
    auto ctl = std::find_if(members.begin(), members.end(), [](const Parsed& m) { return m.name == "ctl"; });
    ASSERT_NE(ctl, members.end());
    EXPECT_EQ(ctl->value, controls);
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
