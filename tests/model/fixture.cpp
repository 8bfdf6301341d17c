/*
 * Builds the data the model tests run on, in memory or in a database file, and reads it back. A
 * nested Node is the common description: build turns it into a Tree, fill writes it through the
 * engine in one transaction, and randomNode makes such descriptions from the caller's generator.
 * The file side shares one handle and one session that reads through it, so the session has to end
 * before the handle closes and be made again after each reopening or filling.
 */
#include "tests/model/fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "base/path.h"

namespace model_test {

std::unique_ptr<Bucket> buildBucket(const Node& n) {
  auto b = std::make_unique<Bucket>();
  b->setName(n.name);
  for (const auto& s : n.subs) b->addBucket(buildBucket(s));
  for (const auto& [k, v] : n.pairs) b->addPair(k, v);
  b->setExpanded(n.open);
  return b;
}

namespace {

// The length runs from 0 to maxLen inclusive. About two bytes in three are letters, and the rest
// come from the special list.
std::string randomBytes(std::mt19937& rng, size_t maxLen) {
  // Bytes that JSON escapes or that are not UTF-8 come often; plain letters fill the rest.
  static const char kSpecial[] = "\x00\x01\x1f\"\\/\b\f\n\r\t\x7f\xc3\xa9\xe2\x86\x92\xff\xfe\x80";
  // The length is passed because the list begins with a zero byte; the 1 taken off is the
  // literal's terminator.
  static const std::string special(kSpecial, sizeof kSpecial - 1);
  std::string s(std::uniform_int_distribution<size_t>(0, maxLen)(rng), ' ');
  for (char& c : s) c = rng() % 3 ? char('a' + rng() % 26) : special[rng() % special.size()];
  return s;
}

}  // namespace

Node randomNode(std::mt19937& rng, std::string name, int depth) {
  Node n{std::move(name), {}, {}};
  std::set<std::string> used;
  // Pairs and sub-buckets of one bucket draw from the same set, since they share its key space;
  // empty names are drawn again.
  auto fresh = [&] {
    for (;;) {
      std::string k = randomBytes(rng, 10);
      if (!k.empty() && used.insert(k).second) return k;
    }
  };
  const int subs = depth > 0 ? int(rng() % 4) : 0;
  for (int i = 0; i < subs; ++i) n.subs.push_back(randomNode(rng, fresh(), depth - 1));
  const int pairs = rng() % 5 == 0 ? 0 : int(rng() % 40);
  for (int i = 0; i < pairs; ++i) {
    const size_t maxLen = rng() % 50 == 0 ? 200000 : 30;
    n.pairs.emplace_back(fresh(), randomBytes(rng, maxLen));
  }
  return n;
}

std::shared_ptr<Tree> build(const std::vector<Node>& top) {
  auto tree = std::make_shared<Tree>();
  for (const auto& n : top) tree->addBucket(buildBucket(n));
  return tree;
}

std::string joinPath(const Path& p) { return base::joinPath(p, "/"); }

std::string joinRows(const std::vector<Path>& rows) {
  std::string s;
  for (size_t i = 0; i < rows.size(); ++i) s += (i ? "|" : "") + joinPath(rows[i]);
  return s;
}

// A file that can't be opened reads as an empty string, so an empty result doesn't prove that the
// file exists.
std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void TempDB::SetUp() {
  char tmpl[] = "/tmp/model_test_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir_ = tmpl;
  path_ = dir_ + "/t.vorp";
  reopen();
}

void TempDB::TearDown() {
  close();
  std::filesystem::remove_all(dir_);
}

void TempDB::close() {
  // The session was given a raw pointer, which would dangle if the handle went first. Both may be
  // null, as on the call SetUp makes through reopen.
  session_.reset();
  if (handle_) {
    EXPECT_FALSE(handle_->Close());
  }
  handle_.reset();
}

void TempDB::reopen(vorp::Sys* platform) {
  close();
  vorp::Options opts;
  opts.Platform = platform;
  // Tests change the file behind the session's back; a map that never has to grow keeps
  // such a write from waiting for the session's reader.
  opts.InitialMmapSize = 1 << 30;
  auto [h, err] = vorp::DB::Open(path_, 0600, &opts);
  ASSERT_FALSE(err) << err.message();
  handle_ = std::move(h);
  session_ = std::make_unique<Session>(handle_.get());
}

namespace {

void put(vorp::Bucket* b, const Node& n) {
  for (const auto& [k, v] : n.pairs) ASSERT_FALSE(b->Put(vorp::Bytes::of(k), vorp::Bytes::of(v)));
  for (const auto& s : n.subs) {
    auto [c, err] = b->CreateBucket(vorp::Bytes::of(s.name));
    ASSERT_FALSE(err) << err.message();
    put(c, s);
  }
}

vorp::Error dumpBucket(vorp::Bucket* b, const std::string& prefix, std::string& out) {
  return b->ForEach([&](vorp::Bytes k, vorp::Bytes v) -> vorp::Error {
    // A value that is not present marks a sub-bucket, as opposed to a pair with an empty value.
    // The prefix grows with each level: the pair x in bucket b of top gives top/b/x=y.
    if (v.present()) {
      out += prefix + k.str() + "=" + v.str() + "\n";
      return vorp::Error();
    }
    out += prefix + k.str() + "/\n";
    return dumpBucket(b->Nested(k), prefix + k.str() + "/", out);
  });
}

}  // namespace

void TempDB::fill(const std::vector<Node>& top) {
  // The session's reader must end first (a write that grows the map waits for it); a
  // fresh session reads the filled file.
  session_.reset();
  vorp::Error err = handle_->Update([&](vorp::Tx& tx) -> vorp::Error {
    for (const auto& n : top) {
      auto [b, e] = tx.CreateBucket(vorp::Bytes::of(n.name));
      if (e) return e;
      put(b, n);
    }
    return vorp::Error();
  });
  // Made before the check below, so that a failed fill still leaves a session.
  session_ = std::make_unique<Session>(handle_.get());
  ASSERT_FALSE(err) << err.message();
}

std::string TempDB::dump() {
  std::string out;
  const vorp::Error err = handle_->View([&](vorp::Tx& tx) -> vorp::Error {
    return tx.ForEach([&](vorp::Bytes name, vorp::Bucket* b) -> vorp::Error {
      out += name.str() + "/\n";
      return dumpBucket(b, name.str() + "/", out);
    });
  });
  EXPECT_FALSE(err) << err.message();
  return out;
}

std::string TempDB::fileBytes() const { return readFile(path_); }

void TempDB::fillWithABucketNamedLikeAPair() {
  fill({{"top", {{"dupB", {}, {{"inner", "1"}}}}, {{"dupA", "v"}, {"z", "2"}}}});
  close();
  std::string bytes = fileBytes();
  size_t found = 0;
  // Only the fourth byte of each match changes, so the lengths and offsets stored in the file
  // still fit.
  for (size_t at = bytes.find("dupB"); at != std::string::npos; at = bytes.find("dupB", at + 1), ++found)
    bytes[at + 3] = 'A';
  // Without a match the test would run on an undamaged file and prove nothing.
  ASSERT_GT(found, 0u);
  std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
  reopen();
}

}  // namespace model_test
