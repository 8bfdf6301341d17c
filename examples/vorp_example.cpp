// Opens (or creates) a database, stores a pair in a bucket, reads it back and checks the
// file's page accounting. Usage: vorp_example <file>
#include <vorp/vorp.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <file>\n", argv[0]);
    return 2;
  }
  auto [db, err] = vorp::DB::Open(argv[1], 0600);
  if (err) {
    std::fprintf(stderr, "open: %s\n", err.message().c_str());
    return 1;
  }

  err = db->Update([](vorp::Tx& tx) {
    auto [bucket, err] = tx.CreateBucket(vorp::Bytes::of("greetings"));
    if (err) return err;
    return bucket->Put(vorp::Bytes::of("hello"), vorp::Bytes::of("world"));
  });
  if (err) {
    std::fprintf(stderr, "update: %s\n", err.message().c_str());
    return 1;
  }

  std::string value;
  int findings = 0;
  err = db->View([&](vorp::Tx& tx) {
    vorp::Bucket* bucket = tx.Bucket(vorp::Bytes::of("greetings"));
    if (bucket == nullptr) return vorp::Error::make("bucket missing");
    value = bucket->Get(vorp::Bytes::of("hello")).str();
    auto queue = tx.Check();
    while (auto finding = queue->next()) {
      std::fprintf(stderr, "check: %s\n", finding->message().c_str());
      ++findings;
    }
    return vorp::Error();
  });
  if (err || value != "world" || findings != 0) {
    std::fprintf(stderr, "read back failed: %s\n", err ? err.message().c_str() : value.c_str());
    return 1;
  }
  std::printf("greetings/hello = %s\n", value.c_str());
  return db->Close() ? 1 : 0;
}
