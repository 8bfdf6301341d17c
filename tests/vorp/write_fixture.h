// A fresh database with 4096-byte pages for one test, opened through a FaultSys so that the
// writes can be watched and made to fail (its flushes are simulated, which keeps tests fast).
// The file is named after the test and removed after it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "tests/vorp/db_content.h"
#include "tests/vorp/fault_sys.h"
#include "tests/vorp/temp_file.h"
#include "vorp/vorp.h"
#include "internals.h"

namespace vorp_test {

class WriteFixture : public ::testing::Test {
 protected:
  static constexpr size_t ps = 4096;

  void SetUp() override {
    path = testFilePath("w_");
    ::unlink(path.c_str());
    open();
  }

  void TearDown() override {
    db.reset();
    ::unlink(path.c_str());
  }

  void open() {
    auto [d, err] = openDb(path, &sys);
    ASSERT_FALSE(err) << err.message();
    db = vorp::engineSide(std::move(d));
  }

  void reopen() {
    db.reset();
    open();
  }

  std::string file() const { return readFile(path); }

  // The page of a file image, as bytes.
  static std::string pageOf(const std::string& image, vorp::pgid id) { return image.substr(id * ps, ps); }

  FaultSys sys{static_cast<int>(ps)};
  std::string path;
  std::unique_ptr<vorp::DBImpl> db;
};

inline vorp::Bytes B(const std::string& s) { return vorp::Bytes::of(s); }

}  // namespace vorp_test
