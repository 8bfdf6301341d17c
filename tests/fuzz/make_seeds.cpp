// Writes the fuzzer's seed corpus: small valid database files, each cut to the pages it
// uses, covering inline and paged buckets, branch pages, overflow pages and a long free list,
// and one small file of each damaged shape of nested buckets (tests/vorp/damaged_shapes.h).
// Usage: vorp_fuzz_make_seeds DIR
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "vorp/vorp.h"

#include "tests/vorp/damaged_shapes.h"
#include "vorp/sys.h"

namespace {

using vorp::Bytes;
using vorp::Error;

// Replaces three calls of the platform layer: both flushes report success at once, as a seed need
// not survive a power loss, and the page size is fixed at 4096, the same as in the fuzz target, so
// the seeds have the same page layout on a machine with larger pages.
class SeedSys : public vorp::Sys {
 public:
  int fdatasync(int) override { return 0; }
  int fsync(int) override { return 0; }
  int pageSize() override { return 4096; }
};

// Starting at 100000 keeps the number at six digits for i from 0 to 899999, so keys with one
// prefix sort in numeric order: key("k", 7) is "k100007" and comes before key("k", 12), "k100012".
std::string key(const char* prefix, int i) { return prefix + std::to_string(100000 + i); }

// Each value is one letter repeated valueLen times, and the letter wraps after 'z': i = 27 gives
// 'b'. The first failed Put ends the loop and its error goes back to the caller.
Error fill(vorp::Bucket& b, const char* prefix, int n, size_t valueLen) {
  for (int i = 0; i < n; ++i)
    if (Error e = b.Put(Bytes::of(key(prefix, i)), Bytes::of(std::string(valueLen, static_cast<char>('a' + i % 26)))))
      return e;
  return {};
}

using Build = std::function<Error(vorp::DB&)>;

Error update(vorp::DB& db, const std::function<Error(vorp::Tx&)>& fn) { return db.Update(fn); }

const struct {
  const char* name;
  Build build;
} seeds[] = {
    {"empty", [](vorp::DB&) { return Error(); }},
    {"one-bucket", [](vorp::DB& db) { return update(db, [](vorp::Tx& tx) { return tx.CreateBucket(Bytes::of("widgets")).second; }); }},
    {"small-nested",
     [](vorp::DB& db) {
       return update(db, [](vorp::Tx& tx) {
         auto [a, e] = tx.CreateBucket(Bytes::of("alpha"));
         if (e) return e;
         if ((e = fill(*a, "k", 12, 9))) return e;
         if ((e = a->Put(Bytes::of("empty"), Bytes::of("")))) return e;
         // The length is passed explicitly, so this key is exactly the one byte 0x01.
         if ((e = a->Put(Bytes("\x01", 1), Bytes::of("one byte key")))) return e;
         auto [in, e2] = a->CreateBucket(Bytes::of("inline"));
         if (e2) return e2;
         // Three pairs of a 7-byte key and a 4-byte value are 33 bytes of content, small enough to
         // stay inside the parent's page.
         if ((e = fill(*in, "i", 3, 4))) return e;
         return tx.CreateBucket(Bytes::of("beta")).second;
       });
     }},
    {"branches",
     [](vorp::DB& db) {
       return update(db, [](vorp::Tx& tx) {
         auto [a, e] = tx.CreateBucket(Bytes::of("many"));
         // 150 pairs of a 10-byte key and a 20-byte value are 4500 bytes, more than one 4096-byte
         // page holds, so the bucket needs several leaves under a branch page.
         return e ? e : fill(*a, "key-", 150, 20);
       });
     }},
    {"overflow-and-deep",
     [](vorp::DB& db) {
       return update(db, [](vorp::Tx& tx) {
         auto [a, e] = tx.CreateBucket(Bytes::of("outer"));
         if (e) return e;
         // Both the 5000-byte key and the 10000-byte value are longer than a page by themselves.
         if ((e = a->Put(Bytes::of(std::string(5000, 'L')), Bytes::of(std::string(10000, 'v'))))) return e;
         auto [b, e2] = a->CreateBucket(Bytes::of("middle"));
         if (e2) return e2;
         auto [c, e3] = b->CreateBucket(Bytes::of("inner"));
         if (e3) return e3;
         if ((e = fill(*b, "m", 30, 50))) return e;
         return fill(*c, "c", 5, 5);
       });
     }},
    {"churned",
     [](vorp::DB& db) {
       Error e = update(db, [](vorp::Tx& tx) {
         auto [a, e] = tx.CreateBucket(Bytes::of("churn"));
         return e ? e : fill(*a, "c", 120, 20);
       });
       if (e) return e;
       // A second transaction, so that the deletes work on pages already committed and the pages
       // they replace are freed.
       return update(db, [](vorp::Tx& tx) {
         vorp::Bucket* a = tx.Bucket(Bytes::of("churn"));
         // Deletes i = 0, 3, ... 117: 40 of the 120 pairs, spread over the whole key range.
         for (int i = 0; i < 120; i += 3)
           if (Error d = a->Delete(Bytes::of(key("c", i)))) return d;
         return Error();
       });
     }},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  ::mkdir(dir.c_str(), 0755);
  // The options hold a pointer to this object, so it has to outlive every handle opened in the
  // loop.
  SeedSys sys;
  vorp::Options o;
  o.Platform = &sys;
  for (const auto& seed : seeds) {
    std::string path = dir + "/" + seed.name + ".vorp";
    ::unlink(path.c_str());
    auto [db, err] = vorp::DB::Open(path, 0600, &o);
    if (!err) err = seed.build(*db);
    int64_t used = 0;
    if (!err) err = db->View([&](vorp::Tx& tx) {
      used = tx.Size();
      return Error();
    });
    // The handle is closed even after a failed build, and an error from closing is kept only when
    // there is no earlier one to report.
    if (db)
      if (Error closed = db->Close(); closed && !err) err = closed;
    // The cut comes after the close, when the engine no longer has the file open, and drops
    // everything past the size the transaction reported.
    if (!err && ::truncate(path.c_str(), used) != 0) err = Error::make("truncate failed");
    if (err) {
      std::fprintf(stderr, "seed %s: %s\n", seed.name, err.message().c_str());
      return 1;
    }
  }
  for (const vorp_test::DamagedShape& shape : vorp_test::damagedShapes()) {
    std::string name = shape.name;
    // A shape named "a b" is written as damaged-a-b.vorp.
    for (char& c : name) c = c == ' ' ? '-' : c;
    shape.file.writeTo(dir + "/damaged-" + name + ".vorp");
  }
  return 0;
}
