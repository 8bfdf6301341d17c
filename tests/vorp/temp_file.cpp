#include "tests/vorp/temp_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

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

std::string testFilePath(const std::string& prefix) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return ::testing::TempDir() + prefix + name + "_" + std::to_string(::getpid()) + ".vorp";
}

TempFile::TempFile() : path(testFilePath("r_")) { ::unlink(path.c_str()); }

TempFile::~TempFile() { ::unlink(path.c_str()); }

}  // namespace vorp_test
