// The tool run in-process on files in a folder of the test's own, and files built from
// plain content.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/vorp/db_content.h"

namespace vorptool_test {

using vorp_test::Content;

struct ToolResult {
  int status = -1;
  std::string out, err;
};

// vorp with these arguments (after the program name) and this standard input, on the real
// system or on platform.
ToolResult vorp(const std::vector<std::string>& args, const std::string& in = "",
                vorp::Sys* platform = nullptr);

// Everything the file holds, or the error that kept it from being read.
Content contentOf(const std::string& path);
// A new file holding content, written in one transaction; fill applies to every bucket.
void writeFile(const std::string& path, const Content& content, double fill = 0.5);
// A new file holding what fn writes in one transaction.
void writeFile(const std::string& path, const std::function<vorp::Error(vorp::Tx&)>& fn);

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string file(const std::string& name) const { return dir + "/" + name; }

  std::string dir;
};

}  // namespace vorptool_test
