// LMDB as a peer: one environment file (no subdirectory), a 4 GiB map, default flags,
// so every commit is durable (data flushed, then the meta page written synchronously).
#include <lmdb.h>

#include "bench/peers.h"

namespace peers {
namespace {

// Turns an LMDB return code into a Failure prefixed with the step, so a key that pointReads does
// not find surfaces as "get: " plus LMDB's own text.
void check(int rc, const char* what) {
  if (rc != MDB_SUCCESS) throw Failure(std::string(what) + ": " + mdb_strerror(rc));
}

// An open environment and its unnamed database.
class Env {
 public:
  explicit Env(const std::string& path) {
    check(mdb_env_create(&env_), "env create");
    // The map size caps how far the database can grow, and it is set before the open so that the
    // map is created at this size. The size_t operand matters: 4 << 30 is 4294967296, too large
    // for a 32-bit int.
    check(mdb_env_set_mapsize(env_, size_t{4} << 30), "set mapsize");
    check(mdb_env_open(env_, path.c_str(), MDB_NOSUBDIR, 0600), "env open");
  }
  ~Env() { mdb_env_close(env_); }
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

  // dbi_ is set here, so dbi() is valid only after a first begin. The caller owns the returned
  // transaction and ends it with commit or abort.
  MDB_txn* begin(bool writable) {
    MDB_txn* txn = nullptr;
    check(mdb_txn_begin(env_, nullptr, writable ? 0 : MDB_RDONLY, &txn), "txn begin");
    check(mdb_dbi_open(txn, nullptr, 0, &dbi_), "dbi open");
    return txn;
  }
  MDB_dbi dbi() const { return dbi_; }

 private:
  MDB_env* env_ = nullptr;
  MDB_dbi dbi_ = 0;
};

// The cast is needed because MDB_val holds a plain void*. Nothing is copied, so p must stay valid
// through the call that uses it.
MDB_val val(const uint8_t* p, size_t n) { return MDB_val{n, const_cast<uint8_t*>(p)}; }

class LmdbPeer : public Peer {
 public:
  std::string name() const override { return "LMDB"; }
  std::string config() const override {
    // Keeps the version string up to its first colon, dropping the release date.
    return std::string(MDB_VERSION_STRING).substr(0, std::string(MDB_VERSION_STRING).find(':')) +
           ", mapsize 4 GiB, MDB_NOSUBDIR, default (durable) commits";
  }
  std::vector<std::string> files(const std::string& path) const override { return {path, path + "-lock"}; }

  void load(const std::string& path, const Data& d, const std::vector<uint32_t>& order, Timer& t) override {
    Env env(path);
    t.start();
    MDB_txn* txn = env.begin(true);
    for (uint32_t i : order) {
      MDB_val k = val(d.key(i), kKeySize), v = val(d.value(i), kValueSize);
      // Flags of 0 overwrite an existing key, so a repeated index is no error.
      check(mdb_put(txn, env.dbi(), &k, &v, 0), "put");
    }
    check(mdb_txn_commit(txn), "commit");
    t.stop();
  }

  uint64_t pointReads(const std::string& path, const Data& d, const std::vector<uint32_t>& order,
                      Timer& t) override {
    Env env(path);
    uint64_t sum = 0;
    t.start();
    MDB_txn* txn = env.begin(false);
    for (uint32_t i : order) {
      MDB_val k = val(d.key(i), kKeySize), v;
      check(mdb_get(txn, env.dbi(), &k, &v), "get");
      sum += v.mv_size;
    }
    mdb_txn_abort(txn);
    t.stop();
    return sum;
  }

  uint64_t scan(const std::string& path, uint64_t& count, Timer& t) override {
    Env env(path);
    uint64_t sum = 0;
    count = 0;
    t.start();
    MDB_txn* txn = env.begin(false);
    MDB_cursor* c = nullptr;
    check(mdb_cursor_open(txn, env.dbi(), &c), "cursor open");
    MDB_val k, v;
    // On an empty database MDB_FIRST reports not found, so the body never runs and count stays 0.
    for (int rc = mdb_cursor_get(c, &k, &v, MDB_FIRST); rc == MDB_SUCCESS; rc = mdb_cursor_get(c, &k, &v, MDB_NEXT)) {
      sum += v.mv_size;
      ++count;
    }
    mdb_cursor_close(c);
    mdb_txn_abort(txn);
    t.stop();
    return sum;
  }

  void commits(const std::string& path, const Data& d, const std::vector<uint32_t>& keys,
               const std::vector<uint32_t>& values, Timer& t) override {
    Env env(path);
    t.start();
    for (size_t i = 0; i < keys.size(); ++i) {
      // A fresh transaction per key gives one commit per pass; values needs at least as many
      // entries as keys.
      MDB_txn* txn = env.begin(true);
      MDB_val k = val(d.key(keys[i]), kKeySize), v = val(d.value(values[i]), kValueSize);
      check(mdb_put(txn, env.dbi(), &k, &v, 0), "put");
      check(mdb_txn_commit(txn), "commit");
    }
    t.stop();
  }

  void copyAll(const std::string& path, Arena& a, Timer& t) override {
    t.start();
    {
      // The inner block destroys env before stop, so opening and closing are timed here; in the
      // other workloads both fall outside the timing.
      Env env(path);
      MDB_txn* txn = env.begin(false);
      MDB_cursor* c = nullptr;
      check(mdb_cursor_open(txn, env.dbi(), &c), "cursor open");
      MDB_val k, v;
      for (int rc = mdb_cursor_get(c, &k, &v, MDB_FIRST); rc == MDB_SUCCESS;
           rc = mdb_cursor_get(c, &k, &v, MDB_NEXT)) {
        // k and v point into the map, so their bytes are copied before the transaction ends. A
        // 16-byte key and a 100-byte value add 116 bytes and two sizes.
        a.add(k.mv_data, k.mv_size);
        a.add(v.mv_data, v.mv_size);
      }
      mdb_cursor_close(c);
      mdb_txn_abort(txn);
    }
    t.stop();
  }
};

}  // namespace

std::unique_ptr<Peer> makeLmdb() { return std::make_unique<LmdbPeer>(); }

}  // namespace peers
