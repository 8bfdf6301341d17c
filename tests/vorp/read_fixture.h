// Helpers for the read-side engine tests: a Sys with a chosen page size that counts lock
// attempts, and a database opened from an image made by FileBuilder (in a TempFile).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/vorp/file_builder.h"
#include "tests/vorp/temp_file.h"
#include "vorp/vorp.h"
#include "internals.h"

namespace vorp_test {

class PageSizeSys : public vorp::Sys {
 public:
  explicit PageSizeSys(int pageSize = 0) : ps_(pageSize) {}
  int pageSize() override { return ps_ ? ps_ : Sys::pageSize(); }
  int flock(int fd, int op) override {
    ++flockCalls;
    return Sys::flock(fd, op);
  }
  std::atomic<int> flockCalls{0};

 private:
  int ps_;
};

// Opens path with a PageSizeSys of the builder's page size and a short lock time-out.
struct Opened {
  std::unique_ptr<PageSizeSys> sys;
  std::unique_ptr<vorp::DBImpl> db;
  vorp::Error err;
};
Opened openWith(const std::string& path, int pageSize, vorp::Options options = {});

// A database opened from an image for one test, with a transaction of the asked kind.
struct ImageDb {
  ImageDb(const FileBuilder& image, bool writable);
  TempFile file;
  Opened opened;
  std::unique_ptr<vorp::TxImpl> tx;
};

// Views of literals point at static storage, so they outlive any transaction.
inline vorp::Bytes B(std::string_view s) { return vorp::Bytes::of(s); }

}  // namespace vorp_test
