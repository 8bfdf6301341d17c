// A temporary database file for a test, through the public API only (tests/model uses it).
// Linking it also clears the fatal clean-up hook before every test.
#pragma once

#include <string>

namespace vorp_test {

// A path in the test temporary directory, named after the running test, removed at the end.
struct TempFile {
  TempFile();
  ~TempFile();
  std::string path;
};

}  // namespace vorp_test
