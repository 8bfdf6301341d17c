// 'o': the value viewer opened on the pair under the cursor through the main loop's
// opened screen; nothing visible on a bucket.
#include "tests/browser/fixture.h"
#include "viewer/viewer_screen.h"

namespace browser_test {
namespace {

using OpenViewer = BrowserTest;

TEST_F(OpenViewer, OOnAPairHandsOverTheViewerOfItsValue) {
  open(sample());
  ch('l');
  ch('j');
  ch('j');
  ASSERT_EQ(cursor(), "a/k1");
  EXPECT_EQ(ch('o'), ScreenIndex::opened);
  std::unique_ptr<Screen> v = screen_->takeOpenedScreen();
  ASSERT_TRUE(v);
  EXPECT_FALSE(screen_->takeOpenedScreen());  // handed over once
  ASSERT_TRUE(dynamic_cast<viewer::ViewerScreen*>(v.get()));
  layoutAndDrawScreen(*term_, *v, defaultStyle());
  EXPECT_NE(trimmed(0).find("dunskip: "), std::string::npos);
  EXPECT_EQ(trimmed(1), "a → k1");
  EXPECT_EQ(trimmed(2), "v1");
  // Leaving it finds the browser as it was.
  EXPECT_EQ(v->handleKeyEvent(term::charEvent('q')), ScreenIndex::browser);
  v.reset();
  redraw();
  EXPECT_EQ(cursor(), "a/k1");
}

// The viewer's find goes on with the browser's last search text.
TEST_F(OpenViewer, NInTheViewerFindsTheBrowsersLastSearchText) {
  open(sample());
  ch('/');
  typeLine("v2");
  ASSERT_EQ(cursor(), "a/k2");
  ASSERT_EQ(ch('o'), ScreenIndex::opened);
  std::unique_ptr<Screen> s = screen_->takeOpenedScreen();
  auto* v = dynamic_cast<viewer::ViewerScreen*>(s.get());
  ASSERT_TRUE(v);
  EXPECT_EQ(v->handleKeyEvent(term::charEvent('n')), ScreenIndex::opened);
  while (v->hasPendingWork()) v->doPendingWork();
  EXPECT_EQ(v->match(), 0u);
  EXPECT_EQ(v->message(), "");
}

TEST_F(OpenViewer, OOnABucketDoesNothingVisible) {
  open(sample());
  ch('j');
  const std::string before = trimmed(23);
  EXPECT_EQ(ch('o'), ScreenIndex::browser);
  EXPECT_FALSE(screen_->takeOpenedScreen());
  EXPECT_EQ(cursor(), "c");
  EXPECT_EQ(trimmed(23), before);
}

}  // namespace
}  // namespace browser_test
