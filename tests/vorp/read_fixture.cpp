#include "tests/vorp/read_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/vorp/fault_sys.h"
#include "vorp/fatal.h"

namespace vorp_test {

namespace {
// Every test starts without a fatal clean-up hook, whatever an earlier test registered, so
// that death tests see only the engine's own message.
class ClearFatalCleanup : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { vorp::setFatalCleanup(nullptr); }
};
const bool clearFatalCleanupRegistered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ClearFatalCleanup);
  return true;
}();
}  // namespace

TempFile::TempFile() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  path = ::testing::TempDir() + "r_" + name + "_" + std::to_string(::getpid()) + ".vorp";
  ::unlink(path.c_str());
}

TempFile::~TempFile() { ::unlink(path.c_str()); }

ImageDb::ImageDb(const FileBuilder& image, bool writable) {
  image.writeTo(file.path);
  opened = openWith(file.path, int(image.ps));
  EXPECT_FALSE(opened.err) << opened.err.message();
  if (!opened.db) return;
  auto [t, err] = opened.db->Begin(writable);
  EXPECT_FALSE(err) << err.message();
  tx = std::move(t);
}

Opened openWith(const std::string& path, int pageSize, vorp::Options options) {
  Opened o;
  o.sys = std::make_unique<PageSizeSys>(pageSize);
  options.Platform = o.sys.get();
  if (options.Timeout.count() == 0) options.Timeout = std::chrono::milliseconds(200);
  auto [db, err] = vorp::DBImpl::Open(path, 0600, &options);
  o.db = std::move(db);
  o.err = err;
  return o;
}

}  // namespace vorp_test
