// SQLite as a peer: one WITHOUT ROWID table with a BLOB primary key, so pairs live in one
// B-tree ordered by key; WAL journal with synchronous=FULL, so every commit is durable
// (one flush of the log per commit).
#include <sqlite3.h>

#include "bench/peers.h"

namespace peers {
namespace {

class Conn {
 public:
  explicit Conn(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
      fail("open");
    exec("PRAGMA journal_mode=WAL");
    // This setting belongs to the connection, so every open has to make it again, whereas WAL mode
    // persists in the file.
    exec("PRAGMA synchronous=FULL");
    // IF NOT EXISTS lets the same constructor serve a new file and one that load has already
    // filled.
    exec("CREATE TABLE IF NOT EXISTS kv(k BLOB PRIMARY KEY, v BLOB NOT NULL) WITHOUT ROWID");
  }
  // sqlite3_close refuses while a statement is still open, so each workload declares its Stmt
  // after the Conn and it is finalized first.
  ~Conn() { sqlite3_close(db_); }
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  void exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(sql);
  }
  // The text is that of the connection's latest call, so use this before making another call on
  // db_.
  [[noreturn]] void fail(const std::string& what) { throw Failure(what + ": " + sqlite3_errmsg(db_)); }
  sqlite3* db() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

class Stmt {
 public:
  Stmt(Conn& c, const char* sql) : c_(c) {
    if (sqlite3_prepare_v2(c.db(), sql, -1, &s_, nullptr) != SQLITE_OK) c.fail(sql);
  }
  ~Stmt() { sqlite3_finalize(s_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  // SQLITE_STATIC makes SQLite keep the pointer instead of copying, so the bytes must stay
  // unchanged until the parameter is rebound or the statement finalized. Parameters count from 1.
  void bind(int i, const uint8_t* p, size_t n) {
    if (sqlite3_bind_blob(s_, i, p, static_cast<int>(n), SQLITE_STATIC) != SQLITE_OK) c_.fail("bind");
  }
  // True while a row is available.
  bool step() {
    int rc = sqlite3_step(s_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) c_.fail("step");
    return false;
  }
  // A stepped statement must be reset before it can be bound again; the bindings themselves
  // survive the reset.
  void reset() { sqlite3_reset(s_); }
  sqlite3_stmt* get() { return s_; }

 private:
  Conn& c_;
  sqlite3_stmt* s_ = nullptr;
};

class SqlitePeer : public Peer {
 public:
  std::string name() const override { return "SQLite"; }
  std::string config() const override {
    return std::string(sqlite3_libversion()) + ", WITHOUT ROWID table (k BLOB PRIMARY KEY, v BLOB), WAL, synchronous=FULL";
  }
  std::vector<std::string> files(const std::string& path) const override {
    return {path, path + "-wal", path + "-shm"};
  }

  void load(const std::string& path, const Data& d, const std::vector<uint32_t>& order, Timer& t) override {
    Conn c(path);
    // With a plain INSERT, a key already in the table or repeated in order makes step throw.
    Stmt put(c, "INSERT INTO kv(k, v) VALUES(?1, ?2)");
    t.start();
    // Without BEGIN each INSERT would commit by itself.
    c.exec("BEGIN");
    for (uint32_t i : order) {
      put.bind(1, d.key(i), kKeySize);
      put.bind(2, d.value(i), kValueSize);
      put.step();
      put.reset();
    }
    c.exec("COMMIT");
    t.stop();
  }

  uint64_t pointReads(const std::string& path, const Data& d, const std::vector<uint32_t>& order,
                      Timer& t) override {
    Conn c(path);
    Stmt get(c, "SELECT v FROM kv WHERE k = ?1");
    uint64_t sum = 0;
    t.start();
    c.exec("BEGIN");
    for (uint32_t i : order) {
      get.bind(1, d.key(i), kKeySize);
      if (!get.step()) throw Failure("key missing");
      // Asking for the blob first settles the value's form before its length is taken; a 100-byte
      // value adds 100 to sum.
      sqlite3_column_blob(get.get(), 0);
      sum += static_cast<uint64_t>(sqlite3_column_bytes(get.get(), 0));
      get.reset();
    }
    c.exec("COMMIT");
    t.stop();
    return sum;
  }

  uint64_t scan(const std::string& path, uint64_t& count, Timer& t) override {
    Conn c(path);
    // The table is stored in key order, so ORDER BY k needs no separate sort.
    Stmt all(c, "SELECT k, v FROM kv ORDER BY k");
    uint64_t sum = 0;
    count = 0;
    t.start();
    c.exec("BEGIN");
    while (all.step()) {
      sqlite3_column_blob(all.get(), 1);
      sum += static_cast<uint64_t>(sqlite3_column_bytes(all.get(), 1));
      ++count;
    }
    c.exec("COMMIT");
    t.stop();
    return sum;
  }

  void commits(const std::string& path, const Data& d, const std::vector<uint32_t>& keys,
               const std::vector<uint32_t>& values, Timer& t) override {
    Conn c(path);
    Stmt put(c, "INSERT OR REPLACE INTO kv(k, v) VALUES(?1, ?2)");
    t.start();
    // There is no BEGIN here: in autocommit mode each completed step is its own commit. OR REPLACE
    // in the statement lets a key that already exists take the new value.
    for (size_t i = 0; i < keys.size(); ++i) {
      put.bind(1, d.key(keys[i]), kKeySize);
      put.bind(2, d.value(values[i]), kValueSize);
      put.step();
      put.reset();
    }
    t.stop();
  }

  void copyAll(const std::string& path, Arena& a, Timer& t) override {
    t.start();
    {
      Conn c(path);
      // Destroyed before c, and both before stop, so finalizing and closing count in the time.
      Stmt all(c, "SELECT k, v FROM kv ORDER BY k");
      while (all.step()) {
        // The column pointer holds only until the next step, so add copies the bytes at once.
        a.add(sqlite3_column_blob(all.get(), 0), static_cast<size_t>(sqlite3_column_bytes(all.get(), 0)));
        a.add(sqlite3_column_blob(all.get(), 1), static_cast<size_t>(sqlite3_column_bytes(all.get(), 1)));
      }
    }
    t.stop();
  }
};

}  // namespace

std::unique_ptr<Peer> makeSqlite() { return std::make_unique<SqlitePeer>(); }

}  // namespace peers
