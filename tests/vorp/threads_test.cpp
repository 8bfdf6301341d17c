// Readers on threads of their own beside one writer whose commits grow the file and remap
// it: every reader sees one whole committed state, never a mixture and never a map that
// went away. Run under ThreadSanitizer by make test.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/vorp/read_fixture.h"
#include "vorp/vorp.h"

namespace vorp_test {
namespace {

using vorp::Bytes;
using vorp::Error;

TEST(Threads, ReadersSeeWholeCommitsWhileTheWriterGrowsTheMap) {
  TempFile file;
  auto [opened, err] = vorp::DB::Open(file.path, 0600);
  ASSERT_FALSE(err) << err.message();
  vorp::DB* db = opened.get();  // for the readers: clang 14 cannot capture a binding
  db->NoSync = true;
  constexpr int kCommits = 120;
  constexpr int kReaders = 3;
  std::atomic<bool> done{false};
  std::atomic<int> views{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      while (!done) {
        // Each commit adds key n and sets count to n + 1: a state with count c holds keys
        // 0 .. c - 1 and nothing more.
        Error e = db->View([](vorp::Tx& tx) -> Error {
          vorp::Bucket* b = tx.Bucket(Bytes::of("b"));
          if (!b) return Error();
          const int count = std::stoi(b->Get(Bytes::of("count")).str());
          int keys = 0;
          auto c = b->Cursor();
          for (auto [k, v] = c.First(); k.present(); std::tie(k, v) = c.Next()) ++keys;
          if (keys != count + 1) return Error::make("count " + std::to_string(count) + ", keys " + std::to_string(keys));
          return Error();
        });
        EXPECT_FALSE(e) << e.message();
        ++views;
        // A pause between views: the writer's remap waits until no reader holds the map.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  // Values of 16 KiB make the file outgrow its first maps many times over.
  const std::string value(16384, 'v');
  for (int n = 0; n < kCommits; ++n) {
    Error e = db->Update([&](vorp::Tx& tx) -> Error {
      auto [b, err] = tx.CreateBucket(Bytes::of("b"));
      if (err == vorp::ErrBucketExists) b = tx.Bucket(Bytes::of("b"));
      else if (err) return err;
      const std::string key = "k" + std::to_string(100000 + n);
      if (Error e = b->Put(Bytes::of(key), Bytes::of(value))) return e;
      return b->Put(Bytes::of("count"), Bytes::of(std::to_string(n + 1)));
    });
    ASSERT_FALSE(e) << e.message();
  }
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_GT(views.load(), 0);
  EXPECT_FALSE(db->Close());
}

}  // namespace
}  // namespace vorp_test
