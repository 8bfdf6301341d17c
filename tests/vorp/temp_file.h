// A temporary database file for a test, through the public API only (tests/model uses it).
// Linking it also clears the fatal clean-up hook before every test.
#pragma once

#include <string>

namespace vorp_test {

// A path in the test temporary directory named after the running test and this process (so
// runs from several build folders at once stay apart), starting with prefix.
std::string testFilePath(const std::string& prefix);

// A path in the test temporary directory, named after the running test, removed at the end.
struct TempFile {
  TempFile();
  ~TempFile();
  std::string path;
};

}  // namespace vorp_test
