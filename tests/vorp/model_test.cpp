// Randomized histories checked against an in-memory model: every seed drives a sequence of
// write transactions over nested buckets (each committed or rolled back, the file reopened
// now and then). Reads inside the writer, the committed content and the consistency check
// must agree with the model after every transaction.
//
// VORP_SOAK=1 runs many more and longer histories (VORP_SOAK=n: n seeds, at least 200);
// VORP_SEED=n runs only seed n; VORP_TRACE=1 prints every step.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <random>
#include <string>

#include "tests/vorp/db_content.h"
#include "tests/vorp/fault_sys.h"

namespace vorp_test {
namespace {

using vorp::Bytes;
using vorp::Error;

constexpr int kPageSize = 4096;
// Big enough that no commit of a history remaps: a remap waits for every reader, and the
// test keeps one open on its own thread.
constexpr int kMapSize = 256 << 20;

bool soak() { return std::getenv("VORP_SOAK") != nullptr; }

// A history has exactly this many transactions, each with 1 to stepsPerTx random steps. With
// reopenEvery 6 the file is reopened after transactions 5, 11, 17 and so on, counted from 0.
struct Budget {
  int transactions;
  int stepsPerTx;
  int reopenEvery;
};
Budget budget() { return soak() ? Budget{400, 40, 7} : Budget{100, 24, 6}; }

// VORP_SEED overrides the list of seeds, but VORP_SOAK still sets the budget, and the budget
// changes the random draws. A seed that failed in a soak run therefore needs both variables to
// repeat. VORP_SOAK=1 gives max(200, 1) = 200 seeds.
std::vector<int> seeds() {
  if (const char* one = std::getenv("VORP_SEED")) return {std::atoi(one)};
  std::vector<int> out;
  int count = 12;
  if (soak()) count = std::max(200, std::atoi(std::getenv("VORP_SOAK")));
  for (int s = 1; s <= count; ++s) out.push_back(s);
  return out;
}

// Includes the pairs of nested buckets at any depth; the generator uses the total to hold back its
// bulk fills.
size_t countPairs(const Content& c) {
  size_t n = c.pairs.size();
  for (const auto& [k, b] : c.buckets) n += countPairs(b);
  return n;
}

// Random changes that fit the current model, weighted towards the cases that stress the
// tree: long keys, empty and multi-page values, bulk fills that need several levels, inline
// buckets pushed past a quarter page and drained back.
class Generator {
 public:
  explicit Generator(uint64_t seed) : rng_(seed) {}

  // Turns one roll from 0 to 105 into a change, or a batch of them, for a randomly picked bucket.
  // An empty path means the top level, where only buckets are made, renamed or deleted. The whole
  // batch is built before the caller applies any of it, so the references into the model stay good
  // meanwhile.
  std::vector<Change> step(const Content& model) {
    Path path = pickBucket(model);
    if (path.empty()) return {topLevel(model)};
    const Content& b = *find(model, path);
    bool crowded = countPairs(model) > 2500;
    int r = below(106);
    if (r < 4 && !crowded) return fill(path, b, 20 + below(380), 4 + below(197));
    if (r < 8 && !crowded) return fill(path, b, 12 + below(8), 40 + below(40));  // past a quarter page
    // In a crowded model the rolls 0 to 39 all drain, which leaves just 40 to 51 for single puts
    // and keeps the history from growing without bound.
    if (r < 12 || (crowded && r < 40)) return drain(path, b);
    if (r < 52) return {{Change::put, path, key(b), value()}};
    if (r < 70) return {{Change::del, path, existingOrNew(b.pairs, b), ""}};
    if (r < 80) return {{Change::createBucket, path, name(b), ""}};
    if (r < 85) return {{Change::deleteBucket, path, existingOrNew(b.buckets, b), ""}};
    // Rolls 100 to 103 rename to a short name, 104 often to a bucket that exists already, and 105
    // to an empty name. Rolls 85 to 99 fall through to misuse.
    if (r >= 100) return {{Change::renameBucket, path, existingOrNew(b.buckets, b), r < 104 ? name(b) : r == 104 ? existingOrNew(b.buckets, b) : std::string()}};
    return {misuse(path, b)};
  }

  // n must be above zero, so callers check that a map has entries before they draw from it.
  int below(int n) { return static_cast<int>(rng_() % static_cast<uint64_t>(n)); }

 private:
  // Goes down from the top level: nine times in ten into a first bucket, then four times in ten
  // one level deeper. The path stays empty when the model has no buckets or the first draw fails.
  Path pickBucket(const Content& model) {
    Path path;
    const Content* c = &model;
    while (!c->buckets.empty() && (path.empty() ? below(10) < 9 : below(10) < 4)) {
      auto it = c->buckets.begin();
      std::advance(it, below(static_cast<int>(c->buckets.size())));
      path.push_back(it->first);
      c = &it->second;
    }
    return path;
  }

  // Six names are few enough to collide often. Creating a bucket that is already there is a wanted
  // case, as is a rename onto itself or onto another existing bucket; model and engine must then
  // agree on the error.
  Change topLevel(const Content& model) {
    std::string n = "top" + std::to_string(below(6));
    if (model.buckets.count(n) && below(8) == 0) return {Change::renameBucket, {}, n, "top" + std::to_string(below(6))};
    if (model.buckets.count(n) && below(3) == 0) return {Change::deleteBucket, {}, n, ""};
    return {Change::createBucket, {}, n, ""};
  }

  // Every entry is equally likely; the map must not be empty, or below would divide by zero.
  template <class Map>
  std::string pick(const Map& m) {
    auto it = m.begin();
    std::advance(it, below(static_cast<int>(m.size())));
    return it->first;
  }

  template <class Map>
  std::string existingOrNew(const Map& m, const Content& b) {
    // Three times in four an existing name. Otherwise key may still return the key of an existing
    // pair, so a bucket operation can also hit a pair.
    return !m.empty() && below(4) != 0 ? pick(m) : key(b);
  }

  std::string bytes(size_t n, const char* alphabet) {
    std::string s(n, '\0');
    size_t len = std::char_traits<char>::length(alphabet);
    for (char& ch : s) ch = alphabet[below(static_cast<int>(len))];
    return s;
  }

  std::string key(const Content& b) {
    int r = below(100);
    if (r < 25 && !b.pairs.empty()) return pick(b.pairs);
    if (r < 32) return std::string(1, static_cast<char>(below(256)));
    // Exactly MaxKeySize bytes long, with the four possible keys differing only in the last byte.
    if (r < 34) return std::string(vorp::MaxKeySize - 1, 'K') + static_cast<char>('a' + below(4));
    if (r < 40) {
      std::string s = bytes(1 + below(12), "ab");
      // First bytes 0x00 and 0xff belong at the two ends of the order; comparing bytes as signed
      // would put 0xff before 0x00.
      s[0] = static_cast<char>(below(2) ? 0x00 : 0xff);
      return s;
    }
    return bytes(1 + below(24), "abcdefghijklmnop");
  }

  std::string name(const Content& b) {
    if (below(5) == 0 && !b.pairs.empty()) return pick(b.pairs);  // a pair's key: refused
    return "n" + std::to_string(below(8));
  }

  std::string value() {
    int r = below(100);
    // Sizes come in bands: empty, 1 to 64, 100 to 1499, 2000 to 5999, which straddles one page,
    // and 12288 to 20479, which needs more than three pages.
    size_t n = r < 10 ? 0 : r < 70 ? 1 + below(64) : r < 90 ? 100 + below(1400) : r < 98 ? 2000 + below(4000)
                                                                                        : 3 * kPageSize + below(2 * kPageSize);
    return bytes(n, "0123456789abcdefXYZ\x01\x7f");
  }

  std::vector<Change> fill(const Path& path, const Content& b, int n, int keyLen) {
    std::vector<Change> out;
    std::string prefix = "f" + std::to_string(below(1000)) + "-";
    for (int i = 0; i < n; ++i) {
      std::string k = prefix + std::to_string(i);
      // Pads with dots but never cuts, as the size is at least the key's own: "f12-7" with keyLen
      // 8 becomes "f12-7...". The dot is no digit, so padded keys stay distinct.
      k.resize(std::max<size_t>(k.size(), static_cast<size_t>(keyLen)), '.');
      // A put on a sub-bucket's name is left to misuse, so a fill may return fewer than n changes.
      if (b.buckets.count(k)) continue;
      out.push_back({Change::put, path, k, bytes(below(100), "vw")});
    }
    return out;
  }

  std::vector<Change> drain(const Path& path, const Content& b) {
    std::vector<Change> out;
    // A pair survives when the draw below is 0, so the value 1 keeps about half of the pairs and 4
    // about a fifth. Sub-buckets are left alone.
    int keepOneIn = 1 + below(4);
    for (const auto& [k, v] : b.pairs)
      if (below(keepOneIn + 1) != 0) out.push_back({Change::del, path, k, ""});
    return out;
  }

  // Changes that use a name of the wrong kind, an empty name or a key one byte too long. When the
  // bucket has no entry of the kind a case needs, the case breaks out and a bucket that does not
  // exist is deleted instead.
  Change misuse(const Path& path, const Content& b) {
    switch (below(6)) {
      case 0: if (!b.buckets.empty()) return {Change::put, path, pick(b.buckets), "x"}; break;
      case 1: if (!b.buckets.empty()) return {Change::del, path, pick(b.buckets), ""}; break;
      case 2: if (!b.pairs.empty()) return {Change::deleteBucket, path, pick(b.pairs), ""}; break;
      case 3: return {Change::put, path, std::string(vorp::MaxKeySize + 1, 'L'), "x"};
      case 4: return {Change::put, path, "", "x"};
      default: return {Change::createBucket, path, "", ""};
    }
    return {Change::deleteBucket, path, "never-there", ""};
  }

  // The point reads draw from this generator too, so one draw added or removed anywhere changes
  // the rest of the history for every seed.
  std::mt19937_64 rng_;
};

std::string describe(const Change& c) {
  // Indexed by the change's kind, so the order here must follow that of the enumerators.
  static const char* kinds[] = {"createBucket", "deleteBucket", "put", "delete", "renameBucket"};
  std::string p;
  for (const std::string& s : c.path) p += show(s) + "/";
  return std::string(kinds[c.kind]) + " " + p + show(c.key) + (c.kind == Change::put ? " (" + std::to_string(c.value.size()) + " bytes)" : "") +
         (c.kind == Change::renameBucket ? " to " + show(c.value) : "");
}

// Point reads (Get, Nested) of random keys, present and missing, against the model.
std::string spotCheck(vorp::Tx& tx, Content& model, Generator& g) {
  for (int i = 0; i < 12; ++i) {
    Path path;
    Content* c = &model;
    while (!c->buckets.empty() && (path.empty() || g.below(2))) {
      auto it = c->buckets.begin();
      std::advance(it, g.below(static_cast<int>(c->buckets.size())));
      path.push_back(it->first);
      c = &it->second;
    }
    // The first step down is always taken if there is a bucket, so an empty path means the model
    // has none and there is nothing to read.
    if (path.empty()) return "";
    vorp::Bucket* b = find(tx, path);
    if (!b) return "bucket not found by Nested: " + describe({Change::put, path, "", ""});
    std::string k = "missing-key";
    if (!c->pairs.empty() && g.below(4)) {
      auto it = c->pairs.begin();
      std::advance(it, g.below(static_cast<int>(c->pairs.size())));
      k = it->first;
    }
    Bytes got = b->Get(Bytes::of(k));
    auto want = c->pairs.find(k);
    // A key the model lacks must be absent, and one it has must be present with equal bytes; an
    // empty value thus has to come back as present.
    if (want == c->pairs.end() ? got.present() : (got.absent() || got.view() != want->second))
      return "Get " + describe({Change::put, path, k, ""}) + " disagrees with the model";
    for (const auto& [name, sub] : c->buckets) {
      if (!b->Nested(Bytes::of(name))) return "Nested " + describe({Change::put, path, name, ""}) + " missing";
      if (b->Get(Bytes::of(name)).present()) return "Get of bucket name " + show(name) + " is present";
      // Only the first sub-bucket in key order is checked: Nested must find it, and Get must not
      // show it as a pair.
      break;
    }
  }
  return "";
}

// One history; returns the first disagreement with the model ("" when none).
std::string runHistory(uint64_t seed, const std::string& path) {
  Budget bud = budget();
  const bool trace = std::getenv("VORP_TRACE") != nullptr;
  Generator gen(seed);
  FaultSys sys(kPageSize, /*journal=*/false);
  auto [db, err] = openDb(path, &sys, kMapSize);
  if (err) return "open: " + err.message();
  Content committed;
  // A reader left open across later commits: its snapshot must not change, so the pages
  // it sees must not be reused while it lives.
  std::unique_ptr<vorp::Tx> reader;
  Content readerSees;
  for (int t = 0; t < bud.transactions; ++t) {
    std::string where = "tx " + std::to_string(t) + ": ";
    // The reader begins before this round's writer, so its snapshot is the content committed so
    // far, which is copied for later comparison.
    if (!reader && gen.below(5) == 0) {
      auto [r, rerr] = db->Begin(false);
      if (rerr) return where + "Begin(false): " + rerr.message();
      reader = std::move(r);
      readerSees = committed;
    }
    // The writer's changes go into a copy, which replaces the committed model on commit and is
    // dropped on rollback.
    Content tentative = committed;
    auto [tx, berr] = db->Begin(true);
    if (berr) return where + "Begin: " + berr.message();
    int steps = 1 + gen.below(bud.stepsPerTx);
    for (int s = 0; s < steps; ++s) {
      for (const Change& ch : gen.step(tentative)) {
        Error want = apply(tentative, ch);
        Error got = apply(*tx, ch);
        if (trace) std::fprintf(stderr, "%s%s -> \"%s\"\n", where.c_str(), describe(ch).c_str(), got.message().c_str());
        // Refused changes count as well: model and engine must return the same error, or both
        // none.
        if (!(got == want))
          return where + describe(ch) + ": engine says \"" + got.message() + "\", want \"" + want.message() + "\"";
      }
      if (gen.below(8) == 0) {
        std::string spot = spotCheck(*tx, tentative, gen);
        if (!spot.empty()) return where + "inside the writer, step " + std::to_string(s) + ": " + spot;
      }
    }
    // The full comparison runs before the commit, so it covers changes that only the open
    // transaction can see.
    std::string d = firstDifference(tentative, read(*tx));
    if (!d.empty()) return where + "inside the writer: " + d;
    d = spotCheck(*tx, tentative, gen);
    if (!d.empty()) return where + "inside the writer: " + d;

    // About 15 in 100 transactions are rolled back; the checks further down must then still find
    // the previous content.
    if (gen.below(100) < 15) {
      if (trace) std::fprintf(stderr, "%srollback\n", where.c_str());
      if (Error e = tx->Rollback()) return where + "Rollback: " + e.message();
    } else {
      if (trace) std::fprintf(stderr, "%scommit\n", where.c_str());
      if (Error e = tx->Commit()) return where + "Commit: " + e.message();
      committed = std::move(tentative);
    }
    tx.reset();

    if (reader) {
      d = firstDifference(readerSees, read(*reader));
      if (!d.empty()) return where + "lingering reader: " + d;
      // Closes the reader at random, and in any case in a round that reopens the file, since it
      // must not outlive the database closed below.
      if (gen.below(3) == 0 || t % bud.reopenEvery == bud.reopenEvery - 1) reader.reset();
    }
    if (t % bud.reopenEvery == bud.reopenEvery - 1) {
      if (trace) std::fprintf(stderr, "%sreopen\n", where.c_str());
      if (Error e = db->Close()) return where + "Close: " + e.message();
      db.reset();
      std::tie(db, err) = openDb(path, &sys);
      if (err) return where + "reopen: " + err.message();
    }
    // Runs after a possible reopen, so in those rounds the content and the consistency check come
    // from the newly opened file.
    Snapshot snap = snapshot(*db);
    if (snap.err) return where + "View: " + snap.err.message();
    d = firstDifference(committed, snap.content);
    if (!d.empty()) return where + "committed state: " + d;
    if (!snap.findings.empty()) return where + "check: " + snap.findings.front();
    std::string spot;
    const Error err = db->View([&](vorp::Tx& rtx) {
      spot = spotCheck(rtx, committed, gen);
      return Error();
    });
    if (err) return where + "reader View: " + err.message();
    if (!spot.empty()) return where + "reader: " + spot;
  }
  return "";
}

class ModelTest : public testing::TestWithParam<int> {};

TEST_P(ModelTest, HistoryAgreesWithModel) {
  std::string path = testing::TempDir() + "model_" + std::to_string(GetParam()) + "_" + std::to_string(::getpid()) + ".vorp";
  // The history starts from an empty model, so a file left under this name has to go first. The
  // seed and process id in the name keep parallel runs apart.
  std::remove(path.c_str());
  std::string failure = runHistory(static_cast<uint64_t>(GetParam()), path);
  EXPECT_EQ(failure, "") << "seed " << GetParam() << " (rerun alone with VORP_SEED=" << GetParam() << ")";
  // Reached after a mismatch too, since EXPECT_EQ does not end the test; the seed in the message
  // is what repeats the failure.
  std::remove(path.c_str());
}

// The number at the end of a test's name is the position in seeds(), counted from 0, so it is one
// less than the seed in a normal run.
INSTANTIATE_TEST_SUITE_P(Seeds, ModelTest, testing::ValuesIn(seeds()));

}  // namespace
}  // namespace vorp_test
