// Read-only sessions with the real program: several at once on one file, a file the user
// may not write, a missing file; the file keeps every byte and its modification time.
#include <sys/stat.h>
#include <unistd.h>

#include "tests/e2e/app_fixture.h"

namespace e2e {
namespace {

using ReadOnlySession = AppTest;

Tree shop() {
  Tree t;
  t.buckets["shop"].pairs = {{"milk", "1"}};
  return t;
}

// Bytes and modification time, to the nanosecond.
std::string fingerprint(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "missing";
  return readFile(path) + "@" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

TEST_F(ReadOnlySession, TwoAtOnceShareTheFileAndAWriterWaitsForThem) {
  writeDatabase(file("shop.db"), shop());
  const std::string before = fingerprint(file("shop.db"));
  Tmux other(80, 24, dir());
  other.run({kProgram, "-readonly", "shop.db"});
  ASSERT_TRUE(other.waitForText("dunskip: shop.db [read-only]")) << other.lastScreen();
  start({"--readonly", "shop.db"});
  expectScreen("dunskip: shop.db [read-only]");
  term().keys({"Enter", "j", "e"});
  expectScreen("Read-only: shop.db was opened with -readonly");
  term().keys({"D", "y", "p", "r", "b", "Enter"});
  term().keys({"q"});
  EXPECT_EQ(exitStatus(), 0);

  // The other session still holds its shared lock: a writer runs into it.
  start({"-timeout", "300ms", "shop.db"});
  EXPECT_EQ(exitStatus(), 1);
  expectScreen("File shop.db is locked.");
  other.keys({"q"});
  EXPECT_EQ(other.waitStatus(), 0);
  EXPECT_EQ(fingerprint(file("shop.db")), before);
}

TEST_F(ReadOnlySession, MissingFileIsAnErrorAndStaysMissing) {
  start({"-readonly", "none.db"});
  EXPECT_EQ(exitStatus(), 111);
  expectScreen("Error reading file: \"No such file or directory\"");
  EXPECT_EQ(fingerprint(file("none.db")), "missing");
}

// Run as a user who may read the file but not write it: as root, through setpriv with the
// nobody account (root passes every permission check); otherwise with the write bits off.
TEST_F(ReadOnlySession, FileWithoutWritePermissionOpensReadOnlyByItself) {
  writeDatabase(file("shop.db"), shop());
  ASSERT_EQ(::chmod(dir().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(file("shop.db").c_str(), ::geteuid() == 0 ? 0644 : 0444), 0);
  const std::string before = fingerprint(file("shop.db"));
  std::vector<std::string> argv = {kProgram, "shop.db"};
  if (::geteuid() == 0) argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
  term().run(argv);
  expectScreen("dunskip: shop.db [read-only]");
  expectScreen("Opened read-only: Permission denied");
  term().keys({"Enter", "j", "Enter"});
  expectScreen("Read-only: shop.db cannot be written: Permission denied");
  term().keys({"X"});
  expectScreen("Export JSON of 'milk' to:");
  term().type(file("never/here.json"));  // a failing export changes nothing either
  term().keys({"Enter", "q"});
  EXPECT_EQ(exitStatus(), 0);
  EXPECT_EQ(fingerprint(file("shop.db")), before);
}

}  // namespace
}  // namespace e2e
