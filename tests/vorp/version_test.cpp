#include "vorp/version.h"

#include <gtest/gtest.h>

#include <string>

#include "vorp/vorp.h"

namespace {

// The headers' numbers, the headers' string and the library's string all say the project's
// version (CMakeLists.txt), the one place it is written.
TEST(Version, HeadersAndLibrarySayTheProjectsVersion) {
  const std::string numbers = std::to_string(VORP_VERSION_MAJOR) + "." +
                              std::to_string(VORP_VERSION_MINOR) + "." +
                              std::to_string(VORP_VERSION_PATCH);
  EXPECT_EQ(numbers, DUNSKIP_PROJECT_VERSION);
  EXPECT_EQ(std::string(VORP_VERSION_STRING), DUNSKIP_PROJECT_VERSION);
  EXPECT_EQ(std::string(vorp::Version()), DUNSKIP_PROJECT_VERSION);
}

}  // namespace
