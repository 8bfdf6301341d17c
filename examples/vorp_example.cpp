// Opens (or creates) a database, stores a pair in a bucket, reads it back and checks the
// file's page accounting; run again on the same file, it finds the bucket and stores the
// pair anew. Usage: vorp_example <file>
#include <vorp/vorp.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  const char* usage =
      "Usage: vorp_example FILE\nStores greetings/hello = world in FILE and reads it back.\n";
  // An option is never taken for a file name: -h is the only one, anything else starting
  // with "-" is a mistake.
  if (argc == 2 && (std::string_view(argv[1]) == "-h" || std::string_view(argv[1]) == "--help")) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    if (argc == 2) std::fprintf(stderr, "unknown option: %s\n", argv[1]);
    std::fputs(usage, stderr);
    return 2;
  }
  // A zero timeout would wait for another process's lock for ever; this one gives up.
  vorp::Options options;
  options.Timeout = std::chrono::seconds(1);
  auto [db, err] = vorp::DB::Open(argv[1], 0600, &options);
  if (err) {
    std::fprintf(stderr, "open: %s\n", err.message().c_str());
    return 1;
  }

  err = db->Update([](vorp::Tx& tx) {
    vorp::Bucket* bucket = tx.Bucket(vorp::Bytes::of("greetings"));
    if (bucket == nullptr) {
      auto [created, err] = tx.CreateBucket(vorp::Bytes::of("greetings"));
      if (err) return err;
      bucket = created;
    }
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
