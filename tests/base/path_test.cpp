#include "base/path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(JoinPath, PutsTheSeparatorBetweenNamesOnly) {
  struct Case {
    std::vector<std::string> names;
    std::string sep, want;
  } cases[] = {
      {{}, "/", ""},
      {{"a"}, "/", "a"},
      {{"a", "b", "c"}, "/", "a/b/c"},
      {{"", ""}, " > ", " > "},
      {{"x/y", "z"}, "/", "x/y/z"},  // a name holding the separator is kept as it is
  };
  for (const Case& c : cases) EXPECT_EQ(base::joinPath(c.names, c.sep), c.want);
}

}  // namespace
