// The engine under test, through its public API only, with default options: every
// commit writes its pages, flushes, writes the meta page and flushes again.
#if __has_include("vorp/vorp.h")
#include "vorp/vorp.h"
#else
#include "vorp/API_DRAFT.h"
#endif

#include "bench/peers.h"

namespace peers {
namespace {

// load creates this bucket, and the other workloads look it up by the same name.
const vorp::Bytes kBucket = vorp::Bytes::of("bench");

void check(const vorp::Error& e, const char* what) {
  if (e) throw Failure(std::string(what) + ": " + e.message());
}

std::unique_ptr<vorp::DB> open(const std::string& path) {
  auto [db, err] = vorp::DB::Open(path, 0600);
  check(err, "open");
  // db is a structured binding, so a plain return would not move it, and a unique_ptr cannot be
  // copied.
  return std::move(db);
}

std::unique_ptr<vorp::Tx> begin(vorp::DB& db, bool writable) {
  auto [tx, err] = db.Begin(writable);
  check(err, "begin");
  return std::move(tx);
}

// The pointer comes from tx, so each transaction looks the bucket up again. Null, meaning the file
// has no such bucket, becomes a Failure.
vorp::Bucket* bucket(vorp::Tx& tx) {
  vorp::Bucket* b = tx.Bucket(kBucket);
  if (!b) throw Failure("bucket missing");
  return b;
}

class VorpPeer : public Peer {
 public:
  explicit VorpPeer(double fill) : fill_(fill) {}
  std::string name() const override { return "vorp"; }
  std::string config() const override {
    // to_string gives six decimals, so 0.9 becomes "0.900000" and the first four characters show
    // "0.90"; zero or below shows the default text.
    return "default options, one bucket, FillPercent " +
           (fill_ > 0 ? std::to_string(fill_).substr(0, 4) : std::string("0.5 (default)"));
  }

  void load(const std::string& path, const Data& d, const std::vector<uint32_t>& order, Timer& t) override {
    auto db = open(path);
    t.start();
    auto tx = begin(*db, true);
    auto [b, err] = tx->CreateBucket(kBucket);
    check(err, "create bucket");
    // The fill factor is a field of the bucket object, set here before the puts and the commit.
    if (fill_ > 0) b->FillPercent = fill_;
    for (uint32_t i : order) check(b->Put(vorp::Bytes(d.key(i), kKeySize), vorp::Bytes(d.value(i), kValueSize)), "put");
    check(tx->Commit(), "commit");
    t.stop();
    // Closing explicitly lets its error be reported; it comes after stop, so it is not timed.
    check(db->Close(), "close");
  }

  uint64_t pointReads(const std::string& path, const Data& d, const std::vector<uint32_t>& order,
                      Timer& t) override {
    auto db = open(path);
    uint64_t sum = 0;
    t.start();
    auto tx = begin(*db, false);
    vorp::Bucket* b = bucket(*tx);
    for (uint32_t i : order) {
      vorp::Bytes v = b->Get(vorp::Bytes(d.key(i), kKeySize));
      // Throwing on a missing key keeps sum from coming out short unnoticed.
      if (v.absent()) throw Failure("key missing");
      sum += v.size();
    }
    // The read transaction ends inside the timing and before the database is closed.
    check(tx->Rollback(), "rollback");
    t.stop();
    check(db->Close(), "close");
    return sum;
  }

  uint64_t scan(const std::string& path, uint64_t& count, Timer& t) override {
    auto db = open(path);
    uint64_t sum = 0;
    count = 0;
    t.start();
    auto tx = begin(*db, false);
    vorp::Cursor c = bucket(*tx)->Cursor();
    // The key's presence decides when to stop, not the value's size, so a pair with an empty value
    // still counts.
    for (auto kv = c.First(); kv.first.present(); kv = c.Next()) {
      sum += kv.second.size();
      ++count;
    }
    check(tx->Rollback(), "rollback");
    t.stop();
    check(db->Close(), "close");
    return sum;
  }

  void commits(const std::string& path, const Data& d, const std::vector<uint32_t>& keys,
               const std::vector<uint32_t>& values, Timer& t) override {
    auto db = open(path);
    t.start();
    for (size_t i = 0; i < keys.size(); ++i) {
      auto tx = begin(*db, true);
      vorp::Bucket* b = bucket(*tx);
      // Each pass fetches the bucket from a new transaction, so the fill factor is set again.
      if (fill_ > 0) b->FillPercent = fill_;
      check(b->Put(vorp::Bytes(d.key(keys[i]), kKeySize), vorp::Bytes(d.value(values[i]), kValueSize)),
            "put");
      check(tx->Commit(), "commit");
    }
    t.stop();
    check(db->Close(), "close");
  }

  void copyAll(const std::string& path, Arena& a, Timer& t) override {
    t.start();
    // Opening and closing lie between start and stop here, unlike in scan. The arena has its
    // copies before the transaction ends.
    auto db = open(path);
    auto tx = begin(*db, false);
    vorp::Cursor c = bucket(*tx)->Cursor();
    for (auto kv = c.First(); kv.first.present(); kv = c.Next()) {
      a.add(kv.first.data(), kv.first.size());
      a.add(kv.second.data(), kv.second.size());
    }
    check(tx->Rollback(), "rollback");
    check(db->Close(), "close");
    t.stop();
  }

 private:
  double fill_;
};

}  // namespace

std::unique_ptr<Peer> makeVorp(double fillPercent) { return std::make_unique<VorpPeer>(fillPercent); }

}  // namespace peers
