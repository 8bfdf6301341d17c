// Finding with the real program: a search through closed buckets, 'n' round the end of the
// file, a text that is nowhere, go-to by key and by path, and Esc stopping a search that
// would last seconds, also inside one value whose pages are not in memory. The files are
// only read.
#include <fcntl.h>
#include <unistd.h>

#include <thread>

#include "tests/e2e/app_fixture.h"
#include "vorp/vorp.h"

namespace e2e {
namespace {

using Finding = AppTest;

TEST_F(Finding, SearchNextNotFoundAndGoTo) {
  Tree t;
  t.buckets["shop"].pairs = {{"milk", "1"}, {"eggs", "12"}};
  t.buckets["shop"].buckets["dairy"].pairs = {{"cheese", "hard"}};
  t.buckets["old"].pairs = {{"x", "Cheese board"}};
  writeDatabase(file("shop.db"), t);
  const std::string before = dumpFile(file("shop.db"));
  term(120, 30);  // wide: the detail pane names the cursor's item
  start({"shop.db"});
  expectScreen("  + shop");

  term().keys({"/"});
  expectScreen("Find:");
  term().type("chee");  // no upper-case letter: case is ignored
  term().keys({"Enter"});
  expectScreen("Found in value");
  expectScreen("Path: old → x");
  expectScreen("    x: Cheese board");

  term().keys({"n"});  // through the closed buckets
  expectScreen("Found in key");
  expectScreen("Path: shop → dairy → cheese");
  expectScreen("  - shop");
  expectScreen("    - dairy");
  expectScreen("      cheese: hard");
  term().keys({"n"});
  expectScreen("Search wrapped");
  expectScreen("Path: old → x");

  term().keys({"/", "C-u"});
  term().type("CHEE");  // with one the case counts
  term().keys({"Enter"});
  expectScreen("Not found: CHEE");

  term().keys({"g", ":"});
  expectScreen("Go to:");
  term().type("shop → f");
  term().keys({"Enter"});
  expectScreen("Path: shop → milk");
  term().keys({"?"});
  expectScreen("next/prev");
  term().keys({"q"});
  expectScreen("  - shop");
  term().keys({"q"});
  EXPECT_EQ(exitStatus(), 0);
  EXPECT_EQ(dumpFile(file("shop.db")), before);
}

// A bucket "a" with one pair, then a bucket "big" of count 1 MiB values, each 17 'a' and
// a 'b' over and over, written through the engine a few values a transaction (one buffer
// for all of them).
void writeBigValues(const std::string& path, int count) {
  auto [db, err] = vorp::DB::Open(path, 0600);
  ASSERT_FALSE(err) << err.message();
  std::string value(size_t(1) << 20, 'a');
  for (size_t i = 17; i < value.size(); i += 18) value[i] = 'b';
  for (int done = 0; done < count;) {
    err = db->Update([&](vorp::Tx& tx) -> vorp::Error {
      if (!done) {
        auto [a, e] = tx.CreateBucket(vorp::Bytes::of("a"));
        if (e) return e;
        if ((e = a->Put(vorp::Bytes::of("k"), vorp::Bytes::of("v")))) return e;
        if ((e = tx.CreateBucket(vorp::Bytes::of("big")).second)) return e;
      }
      vorp::Bucket* big = tx.Bucket(vorp::Bytes::of("big"));
      for (int end = std::min(done + 8, count); done < end; ++done) {
        char key[16];
        std::snprintf(key, sizeof key, "v%04d", done);
        if (vorp::Error e = big->Put(vorp::Bytes::of(key), vorp::Bytes::of(value))) return e;
      }
      return {};
    });
    ASSERT_FALSE(err) << err.message();
  }
  ASSERT_FALSE(db->Close());
}

// Esc typed with the Enter that starts the search (before its first progress draw), just
// after it, and while progress is drawn: the search stops at once with the cursor where it
// was, and the Esc is the search's, not the browser's (which would leave the file).
TEST_F(Finding, EscStopsALongSearchAndIsTheSearchs) {
  // 96 MiB of 17 'a' and a 'b'. The text is 18 'a': whichever of its bytes a search looks
  // at first, nearly every byte of a value is a place to compare it from, and each compare
  // runs up to a 'b': a whole-file search takes most of a second, far longer with ASan.
  writeBigValues(file("big.db"), 96);
  const std::string nowhere(18, 'a');
  term(120, 30);
  enum class When { withEnter, soonAfter, whileProgressShows };
  for (const When when : {When::withEnter, When::soonAfter, When::whileProgressShows}) {
    SCOPED_TRACE("case " + std::to_string(static_cast<int>(when)));
    start({"big.db"});
    expectScreen("Path: a");
    term().keys({"/"});
    expectScreen("Find:");
    term().type(nowhere);
    if (when == When::withEnter) {
      term().sendBytes("0d 1b");  // Enter and Esc in one read
    } else {
      term().keys({"Enter"});
      if (when == When::soonAfter) std::this_thread::sleep_for(50ms);  // before the first draw
      if (when == When::whileProgressShows) expectScreen("Searching... ");
      term().keys({"Escape"});
    }
    const auto typed = std::chrono::steady_clock::now();
    ASSERT_TRUE(term().waitForText("Search stopped")) << term().lastScreen();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - typed);
    std::cout << "[ figure   ] case " << static_cast<int>(when) << ": the screen said stopped "
              << ms.count() << " ms after the Esc was sent\n";
    ASSERT_FALSE(term().waitStatus(300ms).has_value()) << "the Esc left the file";
    expectScreen("Path: a");
    term().keys({"q"});
    EXPECT_EQ(exitStatus(), 0);
  }
  ASSERT_EQ(std::remove(file("big.db").c_str()), 0);
}

// One value of 128 MiB (18 'a' nowhere in it: about a second to search, warm), its pages
// dropped from the page cache: the search shows its progress while it is inside the value,
// and Esc stops it there (the value is read a slice at a time), with the cursor where it
// was and the file still open.
TEST_F(Finding, EscStopsASearchInsideOneValueNotInMemory) {
  const std::string path = file("one.db");
  {
    auto [db, err] = vorp::DB::Open(path, 0600);
    ASSERT_FALSE(err) << err.message();
    std::string value(size_t(128) << 20, 'a');
    for (size_t i = 17; i < value.size(); i += 18) value[i] = 'b';
    err = db->Update([&](vorp::Tx& tx) -> vorp::Error {
      auto [a, e] = tx.CreateBucket(vorp::Bytes::of("a"));
      if (e) return e;
      if ((e = a->Put(vorp::Bytes::of("k"), vorp::Bytes::of("v")))) return e;
      auto [big, e2] = tx.CreateBucket(vorp::Bytes::of("big"));
      if (e2) return e2;
      return big->Put(vorp::Bytes::of("huge"), vorp::Bytes::of(value));
    });
    ASSERT_FALSE(err) << err.message();
    ASSERT_FALSE(db->Close());
  }
  // The commit has flushed the file: its clean pages can go.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
  ::close(fd);

  term(120, 30);
  start({"one.db"});
  expectScreen("Path: a");
  term().keys({"/"});
  expectScreen("Find:");
  term().type(std::string(18, 'a'));
  term().keys({"Enter"});
  expectScreen("Searching... ");
  term().keys({"Escape"});
  const auto typed = std::chrono::steady_clock::now();
  ASSERT_TRUE(term().waitForText("Search stopped")) << term().lastScreen();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - typed);
  std::cout << "[ figure   ] inside one cold 128 MiB value: the screen said stopped " << ms.count()
            << " ms after the Esc was sent\n";
  ASSERT_FALSE(term().waitStatus(300ms).has_value()) << "the Esc left the file";
  expectScreen("Path: a");
  term().keys({"q"});
  EXPECT_EQ(exitStatus(), 0);
  ASSERT_EQ(std::remove(path.c_str()), 0);
}

}  // namespace
}  // namespace e2e
