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
  EXPECT_EQ(base::joinPath(std::vector<std::string>{"a", "b"}), "a → b");  // the shown form
}

TEST(SplitPath, TakesTheNamesBetweenSeparatorsEmptyOnesKept) {
  struct Case {
    std::string text;
    std::vector<std::string> want;
  } cases[] = {
      {"", {""}},
      {"key", {"key"}},
      {"a → b → key", {"a", "b", "key"}},
      {" → ", {"", ""}},
      {"a →  → b", {"a", "", "b"}},
      {"a→b → c", {"a→b", "c"}},  // only the whole separator separates
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::splitPath(c.text), c.want) << c.text;
    EXPECT_EQ(base::joinPath(c.want), c.text);  // joining gives the text back
  }
  EXPECT_EQ(base::splitPath("a/b", "/"), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
