/*
 * Writes an image to a file, opens it with the image's page size and begins a transaction,
 * reporting failures without stopping the test.
 */
#include "tests/vorp/read_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/vorp/fault_sys.h"
#include "vorp/fatal.h"

namespace vorp_test {

ImageDb::ImageDb(const FileBuilder& image, bool writable) {
  image.writeTo(file.path);
  opened = openWith(file.path, int(image.ps));
  EXPECT_FALSE(opened.err) << opened.err.message();
  // Without a database tx stays null.
  if (!opened.db) return;
  auto [t, err] = opened.db->Begin(writable);
  EXPECT_FALSE(err) << err.message();
  tx = std::move(t);
}

Opened openWith(const std::string& path, int pageSize, vorp::Options options) {
  Opened o;
  // Options get a raw pointer; sys precedes db in Opened, so it is destroyed after it.
  o.sys = std::make_unique<PageSizeSys>(pageSize);
  options.Platform = o.sys.get();
  if (options.Timeout.count() == 0) options.Timeout = std::chrono::milliseconds(200);
  auto [db, err] = vorp::DBImpl::Open(path, 0600, &options);
  o.db = std::move(db);
  o.err = err;
  return o;
}

}  // namespace vorp_test
