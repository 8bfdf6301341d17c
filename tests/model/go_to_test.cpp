#include "model/go_to.h"

#include <gtest/gtest.h>

#include "tests/model/fixture.h"
#include "vorp/vorp.h"

namespace model_test {
namespace {

class GoTo : public TempDB {
 protected:
  GoToResult goTo(const Path& bucket, const std::string& text) {
    GoToResult r;
    EXPECT_FALSE(handle_->View([&](vorp::Tx& tx) {
      r = goToTarget(tx, bucket, text);
      return vorp::Error();
    }));
    return r;
  }
};

// a/          b/ c=1          (a, and a/b, and the top-level bucket "a/b", each lead to c)
// a/b/        c=2
// customers/  customer-0007/ name=n phone=p    customer-0008/ phone=q
// spaced_/    k=v             (the name ends in a space)
// urls/       a/b=1  http://x=2  dir/sub/ k=v
// x -> y/     k=v
std::vector<Node> tree() {
  return {
      {"a", {{"b", {}, {{"c", "1"}}}}, {}},
      {"a/b", {}, {{"c", "2"}}},
      {"customers",
       {{"customer-0007", {}, {{"name", "n"}, {"phone", "p"}}},
        {"customer-0008", {}, {{"phone", "q"}}}},
       {}},
      {"spaced ", {}, {{"k", "v"}}},
      {"urls", {{"dir/sub", {}, {{"k", "v"}}}}, {{"a/b", "1"}, {"http://x", "2"}}},
      {"x -> y", {}, {{"k", "v"}}},
  };
}

struct Case {
  Path bucket;
  const char* text;
  GoToOutcome outcome;
  Path path;
};

TEST_F(GoTo, EachSeparatorAndNamesHoldingThem) {
  fill(tree());
  using enum GoToOutcome;
  const Path phone{"customers", "customer-0007", "phone"};
  const Case cases[] = {
      // Every way of typing the separator, with or without spaces.
      {{"urls"}, "customers/customer-0007/phone", Found, phone},
      {{"urls"}, "customers -> customer-0007 -> phone", Found, phone},
      {{"urls"}, "customers->customer-0007->phone", Found, phone},
      {{"urls"}, "customers → customer-0007 → phone", Found, phone},
      {{"urls"}, "customers→customer-0007→phone", Found, phone},
      {{"urls"}, "customers /customer-0007->  phone", Found, phone},
      // The last name is sought: the first entry at or after it.
      {{"urls"}, "customers/customer-0007/ph", Found, phone},
      {{"urls"}, "customers/customer-0007/", Found, {"customers", "customer-0007", "name"}},
      {{"urls"}, "customers/customer-0007/zzz", NotFound, {}},
      // Names that lead through no bucket.
      {{"urls"}, "customers/customer-0099/phone", NoPath, {}},
      {{"urls"}, "nothing/at/all", NoPath, {}},
      {{"urls"}, "customers/customer-0007/phone/more", NoPath, {}},
      // Names holding a separator: the split naming existing buckets wins.
      {{"customers"}, "urls/a/b", Found, {"urls", "a/b"}},
      {{"customers"}, "urls/dir/sub/k", Found, {"urls", "dir/sub", "k"}},
      {{"customers"}, "x -> y/k", Found, {"x -> y", "k"}},
      {{"customers"}, "spaced  → k", Found, {"spaced ", "k"}},
      // More names before fewer, a path from the top before a key of the cursor's bucket.
      {{"urls"}, "a/b/c", Found, {"a", "b", "c"}},
      {{"urls"}, "a/b", Found, {"a", "b"}},
      {{"customers"}, "a/b", Found, {"a", "b"}},
      // The whole text as a key of the cursor's bucket, when no path names it.
      {{"urls"}, "http://x", Found, {"urls", "http://x"}},
      {{"customers"}, "http://x", NoPath, {}},
      // Without a separator the key is sought in the cursor's bucket, as always.
      {{"customers", "customer-0007"}, "p", Found, phone},
      {{"customers"}, "customer-0007", Found, {"customers", "customer-0007"}},
      {{"customers"}, "zzz", NotFound, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joinPath(c.bucket) + " : " + c.text);
    const GoToResult r = goTo(c.bucket, c.text);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.path, c.path);
  }
}

// A text whose every split names buckets nested in each other (each bucket holds "a" and
// "a/a", those the same again, down to 18 levels, and every one holds k): its splits are
// many thousands, its lookups are bounded, and the answer is still a path to a k.
TEST_F(GoTo, ATextThatSplitsEverywhereStillEnds) {
  std::vector<Node> levels{Node{"", {}, {{"k", "v"}}}, Node{"", {}, {{"k", "v"}}}};
  for (int d = 2; d <= 18; d++) {
    Node a = levels[static_cast<size_t>(d - 1)], aa = levels[static_cast<size_t>(d - 2)];
    a.name = "a";
    aa.name = "a/a";
    levels.push_back(Node{"", {a, aa}, {{"k", "v"}}});
  }
  Node top = levels.back();
  top.name = "a";
  fill({top});
  std::string text = "a";
  for (int i = 0; i < 18; i++) text += "/a";
  text += "/k";
  const GoToResult r = goTo({"a"}, text);
  EXPECT_EQ(r.outcome, GoToOutcome::Found);
  ASSERT_FALSE(r.path.empty());
  EXPECT_EQ(r.path.back(), "k");
}

}  // namespace
}  // namespace model_test
