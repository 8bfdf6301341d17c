// A disk that fills up under the browser: a value that cannot be stored is reported with its
// cause, and a pair just created for it says that it keeps its empty value.
#include <cerrno>
#include <string>

#include "tests/browser/fixture.h"
#include "tests/vorp/fault_sys.h"

namespace browser_test {
namespace {

using vorp_test::FaultSys;

class FullDisk : public BrowserTest {
 protected:
  void TearDown() override {
    // The handle goes before the platform it calls.
    screen_.reset();
    session_.reset();
    handle_.reset();
    BrowserTest::TearDown();
  }
  // The sample with a open and the cursor on path, the file reopened through sys_.
  void openAt(const Path& path) {
    open(sample(), 120, 24);
    screen_.reset();
    session_.reset();
    ASSERT_FALSE(handle_->Close());
    vorp::Options o;
    o.InitialMmapSize = 1 << 30;
    o.Platform = &sys_;
    auto [h, err] = vorp::DB::Open(path_, 0600, &o);
    ASSERT_FALSE(err) << err.message();
    handle_ = std::move(h);
    show(120, 24, {});
    toggle({"a"});
    screen_->setCursor(path);
    redraw();
  }
  void fillDisk() {
    sys_.injectWhen(
        FaultSys::Fault::fail, [](const FaultSys::Call& c) { return c.isWrite(); }, ENOSPC);
  }

  FaultSys sys_{0, false};
};

const std::string kSample =
    "\"a\"/\n  \"b\"/\n    \"x\" = \"1\"\n  \"k1\" = \"v1\"\n  \"k2\" = \"v2\"\n\"c\"/\n";

TEST_F(FullDisk, TheValueOfANewPairSaysThePairKeepsAnEmptyValue) {
  openAt({"c"});
  ch('p');
  typeLine("np");  // created, with an empty value
  ASSERT_EQ(screen_->mode(), BrowserMode::changeVal);
  fillDisk();
  typeLine("val");
  EXPECT_EQ(screen_->message(),
            "Error occurred updating Pair.: no space left on device; the pair was created with an "
            "empty value");
  EXPECT_EQ(fileTree(), kSample + "  \"np\" = \"\"\n");
  EXPECT_EQ(cursor(), "c/np");

  fillDisk();  // its value once more: an ordinary change now
  ch('e');
  typeLine("val");
  EXPECT_EQ(screen_->message(), "Error occurred updating Pair.: no space left on device");
}

TEST_F(FullDisk, TheValueOfAPairThatWasThereSaysWhy) {
  openAt({"a", "k1"});
  ch('e');
  key(term::keyCtrlU);
  fillDisk();
  typeLine("new");
  EXPECT_EQ(screen_->message(), "Error occurred updating Pair.: no space left on device");
  EXPECT_EQ(fileTree(), kSample);
}

// A new pair whose value dialog is left with Esc keeps its empty value; the next failed change
// of another pair is not taken for it.
TEST_F(FullDisk, OnlyTheDialogRightAfterTheCreationIsAboutTheNewPair) {
  openAt({"c"});
  ch('p');
  typeLine("np");
  key(term::keyEsc);
  screen_->setCursor({"a", "k1"});
  ch('e');
  fillDisk();
  typeLine("x");
  EXPECT_EQ(screen_->message(), "Error occurred updating Pair.: no space left on device");
}

}  // namespace
}  // namespace browser_test
