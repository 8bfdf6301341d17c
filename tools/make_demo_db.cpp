// make_demo_db <file>: writes a demo database to browse: a few hundred nested buckets,
// thousands of pairs, empty values, multi-line and non-UTF-8 values and one large value.
// The content is the same on every run. An existing file is never touched.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli/program_line.h"
#include "vorp/vorp.h"

namespace {

using vorp::Bytes;
using vorp::Error;

// A small fixed-seed generator, so that every demo file is the same.
struct Random {
  // Each draw advances this state, so adding, dropping or moving one draw changes all the random
  // content that follows it.
  uint64_t state = 0x2545F4914F6CDD1Dull;
  // A linear congruential step, wrapping modulo 2^64. The low bits of such a generator repeat
  // after short cycles, so the result is the upper 31 bits.
  uint32_t next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
  // The result lies in 0 to n - 1; n must not be 0.
  uint32_t below(uint32_t n) { return next() % n; }
  template <class T>
  const T& pick(const std::vector<T>& v) {
    // Uses one draw, and the list must not be empty.
    return v[below(static_cast<uint32_t>(v.size()))];
  }
};

// The order and length of these lists shape the output: an entry is chosen by a draw modulo the
// size, so one more name changes picks throughout.
const std::vector<std::string> kFirst = {"Ada", "Brian", "Chloe", "Dmitri", "Elena", "Farid", "Greta",
                                         "Hiro", "Ines", "Jonas", "Kemal", "Lena", "Mateo", "Nia"};
const std::vector<std::string> kLast = {"Okafor", "Petrov", "Quinn", "Rossi", "Sato", "Tanaka", "Ulrich",
                                        "Varga", "Weber", "Xu", "Yilmaz", "Zhang"};
const std::vector<std::string> kCities = {"Lisbon", "Kraków", "Zürich", "Osaka", "São Paulo", "Reykjavík",
                                          "Montréal", "Nairobi", "Tallinn", "Ålesund"};
const std::vector<std::string> kItems = {"widget", "gadget", "sprocket", "flange", "gizmo", "doohickey",
                                         "bracket", "hinge", "spindle", "coupling"};
// INFO is listed three times to come up in about half of the picks.
const std::vector<std::string> kLevels = {"DEBUG", "INFO", "INFO", "INFO", "WARN", "ERROR"};

// Pads with zeros on the left so that keys in byte order are also in numeric order: number(7, 4)
// is "0007". A number already wider than width is kept whole.
std::string number(unsigned n, int width) {
  std::string s = std::to_string(n);
  return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, '0') + s;
}

Error put(vorp::Bucket* b, const std::string& k, const std::string& v) {
  return b->Put(Bytes::of(k), Bytes::of(v));
}

std::pair<vorp::Bucket*, Error> sub(vorp::Bucket* b, const std::string& name) {
  return b->CreateBucket(Bytes::of(name));
}

// The do-while makes the macro a single statement, so it can be the unbraced body of an if or a
// for, as it is below.
#define TRY(expr)                 \
  do {                            \
    if (Error e_ = (expr)) return e_; \
  } while (0)

// Declares var and its error in the caller's scope, where later lines use var. It therefore
// expands to several statements: it needs a braced block around it, and a name can be used once
// per scope.
#define TRY_BUCKET(var, expr)   \
  auto [var, var##Err] = (expr); \
  if (var##Err) return var##Err

// customers: one bucket each, with an orders bucket holding one bucket per order.
Error customers(vorp::Tx& tx, Random& r) {
  TRY_BUCKET(top, tx.CreateBucket(Bytes::of("customers")));
  for (unsigned i = 1; i <= 60; i++) {
    TRY_BUCKET(c, sub(top, "customer-" + number(i, 4)));
    // Kept in variables because the e-mail address below must repeat the same names.
    const std::string first = r.pick(kFirst), last = r.pick(kLast);
    TRY(put(c, "name", first + " " + last));
    TRY(put(c, "email", first + "." + last + "@example.com"));
    TRY(put(c, "city", r.pick(kCities)));
    // Every seventh customer has an empty phone value, and no number is drawn for it.
    TRY(put(c, "phone", i % 7 == 0 ? "" : "+1-555-" + number(r.below(10000), 4)));
    if (i % 5 == 0)
      TRY(put(c, "notes", "Prefers e-mail.\nCall only on weekdays.\nVIP since " + std::to_string(2010 + i % 12) + "."));
    TRY_BUCKET(orders, sub(c, "orders"));
    // Two to five orders for each customer.
    const unsigned n = 2 + r.below(4);
    for (unsigned o = 1; o <= n; o++) {
      // The customer number is part of the key: order 3 of customer 12 is "order-001203". With at
      // most five orders, o never runs into the next customer's hundred.
      TRY_BUCKET(order, sub(orders, "order-" + number(i * 100 + o, 6)));
      TRY(put(order, "item", r.pick(kItems)));
      TRY(put(order, "qty", std::to_string(1 + r.below(20))));
      TRY(put(order, "price", std::to_string(r.below(500)) + "." + number(r.below(100), 2)));
      // The last order stays open and those before it are shipped, so each customer has exactly
      // one open order.
      TRY(put(order, "status", o == n ? "open" : "shipped"));
    }
  }
  return {};
}

// inventory: thousands of pairs in one bucket, plus a few category buckets.
Error inventory(vorp::Tx& tx, Random& r) {
  TRY_BUCKET(top, tx.CreateBucket(Bytes::of("inventory")));
  for (unsigned i = 1; i <= 2500; i++)
    TRY(put(top, "sku-" + number(i, 5), r.pick(kItems) + ", bin " + std::to_string(r.below(400)) + ", stock " +
                                            std::to_string(r.below(1000))));
  for (const std::string& item : kItems) {
    TRY_BUCKET(cat, sub(top, "category-" + item));
    // The key is drawn from 1 to 2500, so it names a pair written above, and the empty value makes
    // the bucket a plain set. A number drawn twice puts the same key again, so a category can list
    // fewer than eight.
    for (unsigned k = 0; k < 8; k++) TRY(put(cat, "sku-" + number(1 + r.below(2500), 5), ""));
  }
  return {};
}

// logs: one bucket per day; some entries carry multi-line stack traces.
Error logs(vorp::Tx& tx, Random& r) {
  TRY_BUCKET(top, tx.CreateBucket(Bytes::of("logs")));
  for (unsigned day = 1; day <= 30; day++) {
    TRY_BUCKET(d, sub(top, "2026-11-" + number(day, 2)));
    for (unsigned e = 0; e < 50; e++) {
      // Kept apart from the line because the choice of a stack trace depends on it.
      const std::string level = r.pick(kLevels);
      std::string line = level + " request " + std::to_string(r.below(100000)) + " took " +
                         std::to_string(r.below(900)) + "ms";
      if (level == "ERROR")
        line += "\nTraceback:\n  at handler.serve (handler.cpp:88)\n  at loop.run (loop.cpp:12)";
      // Entry e draws its key from its own range of 1728 numbers, so keys rise with e and cannot
      // collide within a day. The highest possible is 49 * 1728 + 1727 = 86399, which fits the six
      // digits.
      TRY(put(d, number(e * 1728 + r.below(1728), 6), line));
    }
  }
  return {};
}

// odd: empty values, bytes that are not UTF-8, control characters, long keys, one large
// value, an empty bucket and a deep chain of buckets.
Error odd(vorp::Tx& tx, Random& r) {
  TRY_BUCKET(top, tx.CreateBucket(Bytes::of("odd")));
  TRY(put(top, "empty", ""));
  // The last literal is split before "e", which the escape \xE9 would otherwise take in as another
  // hex digit.
  TRY(put(top, "latin1", "caf\xE9 cr\xE8me br\xFBl\xE9" "e"));
  // 0xC3 announces a two-byte character, but '(' cannot continue it.
  TRY(put(top, "invalid-utf8", std::string("\xFF\xFE\x80 bytes \xC3(") + "end"));
  TRY(put(top, "tabs\tand\tnewlines", "a\tb\nc\rd"));
  TRY(put(top, "unicode", "Grüße, 東京, Ελληνικά, →, 🙂"));
  TRY(put(top, "quote", "she said \"hi\" \\ and left"));
  TRY(put(top, std::string(120, 'k'), "a key longer than a screen line"));
  TRY(put(top, std::string("key-\x01\x02-control", 15), "control bytes in the key"));
  std::string large;
  large.reserve(1 << 20);
  while (large.size() < (1u << 20)) large += "line " + std::to_string(large.size()) + " of a large value\n";
  TRY(put(top, "large", large));
  TRY(put(top, "multi-line", "first line\nsecond line\n\nfourth line after a blank one"));
  std::string binary;
  for (int i = 0; i < 64; i++) binary += static_cast<char>(r.below(256));
  TRY(put(top, "random-bytes", binary));
  // The variable serves the error check alone; nothing is put into this bucket.
  TRY_BUCKET(empty, sub(top, "empty-bucket"));
  (void)empty;
  // Moves down one bucket each round, so that every new one is created inside the last. After the
  // loop it points to level-14, which gets the "bottom" pair.
  vorp::Bucket* level = top;
  for (int depth = 1; depth <= 14; depth++) {
    auto [next, err] = sub(level, "level-" + number(depth, 2));
    if (err) return err;
    TRY(put(next, "depth", std::to_string(depth)));
    level = next;
  }
  TRY(put(level, "bottom", "you found the bottom"));
  return {};
}

// Draws nothing, but takes the generator so that main can call all five functions in the same way.
Error config(vorp::Tx& tx, Random&) {
  TRY_BUCKET(top, tx.CreateBucket(Bytes::of("config")));
  TRY(put(top, "version", "3.2.1"));
  TRY(put(top, "motd", "Welcome!\nMaintenance window: Sundays 02:00-04:00 UTC."));
  TRY(put(top, "feature.dark-mode", "true"));
  TRY(put(top, "feature.beta", "false"));
  TRY(put(top, "retry.count", "5"));
  TRY(put(top, "retry.backoff", "250ms"));
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  const cli::ProgramArgs args = cli::parseProgramLine(
      argc, argv,
      {"Usage: make_demo_db FILE\nWrites the demo database to FILE, a new file.\n", {}, 1, 1});
  if (args.exitStatus) return *args.exitStatus;
  const char* path = args.operands[0].c_str();
  struct stat st;
  // Must come before Open, and the removal further down relies on it: without this check, a failed
  // update would delete a database that was there before.
  if (stat(path, &st) == 0) {
    std::fprintf(stderr, "%s: already exists; not touched\n", path);
    return 1;
  }
  auto [db, err] = vorp::DB::Open(path, 0600);
  if (err) {
    std::fprintf(stderr, "%s: %s\n", path, err.message().c_str());
    return 1;
  }
  // Shared by reference across the transactions, so each function goes on from where the previous
  // one left the state, and their order affects the content.
  Random r;
  // One transaction per top-level bucket keeps each commit small.
  for (auto part : {config, customers, inventory, logs, odd}) {
    err = db->Update([&](vorp::Tx& tx) { return part(tx, r); });
    if (err) {
      std::fprintf(stderr, "%s: %s\n", path, err.message().c_str());
      (void)db->Close();  // the file is removed next; the update's error is the one to report
      // A half-filled file left behind would also make the next run stop at the existence check.
      std::remove(path);
      return 1;
    }
  }
  // A failed close is reported and changes the exit status, but the file stays, unlike after a
  // failed update.
  err = db->Close();
  if (err) {
    std::fprintf(stderr, "%s: %s\n", path, err.message().c_str());
    return 1;
  }
  return 0;
}
