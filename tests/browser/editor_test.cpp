// 'E': the value in an editor script, through the shell; what is stored, the message, the
// terminal handed over and back, and the temporary file (private, in $TMPDIR, always gone
// unless the editor puts a directory with something in it at its name).
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "browser/editor.h"
#include "tests/browser/fixture.h"

namespace browser_test {
namespace {

class Editor : public BrowserTest {
 protected:
  void SetUp() override {
    BrowserTest::SetUp();
    tmp_ = dir_ + "/tmp";
    std::filesystem::create_directory(tmp_);
    setenv("TMPDIR", tmp_.c_str(), 1);
    unsetenv("VISUAL");
    unsetenv("EDITOR");
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    unsetenv("VISUAL");
    unsetenv("EDITOR");
    BrowserTest::TearDown();
  }
  // An executable script that first notes the mode and path of its last argument.
  std::string script(const std::string& name, const std::string& body) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path) << "#!/bin/sh\neval f=\\${$#}\nstat -c '%a %n' \"$f\" > " << dir_ << "/seen\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }
  // Opens the sample with a.k1 = value and presses E on it.
  void editK1(const std::string& value) {
    TreeShape t = sample();
    t.buckets["a"].pairs["k1"] = value;
    open(t, 100, 24);
    key(term::keyEnter);
    ch('j');
    ch('j');
    ASSERT_EQ(cursor(), "a/k1");
    ASSERT_FALSE(term_->init());  // as the main loop has it
    ch('E');
  }
  std::string tmp_;
};

struct StoreCase {
  const char* what;
  std::string body;
  std::string message;
  std::string value;  // a/k1 afterwards
};

const StoreCase kStores[] = {
    {"new bytes, no line feed added", "printf 'new\\nvalue' > \"$f\"", "Pair updated!",
     "new\nvalue"},
    {"emptied", ": > \"$f\"", "Pair updated!", ""},
    {"a line feed removed", "printf 'v1' > \"$f\"", "Pair updated!", "v1"},
    {"untouched", ":", "Value unchanged", "v1\n"},
    {"replaced by an equal file", "cp \"$f\" \"$f.new\" && mv \"$f.new\" \"$f\"", "Value unchanged",
     "v1\n"},
    {"failing", "printf x > \"$f\"; exit 3", "Value unchanged: editor exited with status 3",
     "v1\n"},
    // The shell reports a command killed by signal n as status 128 + n.
    {"killed", "printf x > \"$f\"; kill -KILL $$", "Value unchanged: editor exited with status 137",
     "v1\n"},
};

class EditorStores : public Editor, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(EditorStores, TheEditorsBytesExactlyOrLeavesTheValue) {
  const StoreCase& c = GetParam();
  setenv("VISUAL", script("ed", c.body).c_str(), 1);
  editK1("v1\n");
  EXPECT_EQ(screen_->message(), c.message);
  EXPECT_EQ(screen_->tree().getPairFromPath({"a", "k1"}).item->val(), c.value);
  EXPECT_EQ(term_->restoreCount(), 1);
  EXPECT_EQ(term_->initCount(), 2);
  EXPECT_TRUE(term_->initialised());
  // The file was private, in $TMPDIR, and is gone.
  const std::string seen = readFile(dir_ + "/seen");
  EXPECT_EQ(seen.substr(0, 4 + tmp_.size() + 9), "600 " + tmp_ + "/dunskip-") << seen;
  EXPECT_EQ(seen.size(), 4 + tmp_.size() + 9 + 32 + 1) << seen;  // 128 random bits in hex
  EXPECT_TRUE(std::filesystem::is_empty(tmp_));
}

INSTANTIATE_TEST_SUITE_P(Editor, EditorStores, ::testing::ValuesIn(kStores), CaseNames());

// Whatever the editor leaves at the file's name, only a regular file is read: a FIFO is not
// waited on (an alarm ends the run if it is), a link is neither followed nor its target
// removed, a directory is removed when empty and named when not.
struct LeftCase {
  const char* what;
  std::string body;  // after rm "$f"
  std::string why;   // after "Value unchanged: "; empty when the value is updated
  bool stays;        // a directory with a file x in it stays at the file's name
};

const LeftCase kLeft[] = {
    {"a new file", "printf new > \"$f\"", "", false},
    {"nothing", ":", "temporary file: No such file or directory", false},
    {"a FIFO", "mkfifo \"$f\"", "the editor left a FIFO, not a file", false},
    {"a link", "ln -s ../target \"$f\"", "the editor left a symbolic link, not a file", false},
    {"an empty directory", "mkdir \"$f\"", "the editor left a directory, not a file", false},
    {"a directory with a file", "mkdir \"$f\" && : > \"$f/x\"",
     "the editor left a directory, not a file", true},
    {"a directory, then a failure", "mkdir \"$f\" && : > \"$f/x\" && exit 4",
     "editor exited with status 4", true},
    // Sparse: nothing of it is read.
    {"too large", "truncate -s 3G \"$f\"",
     "the file is too large for a value (over 2147483646 bytes)", false},
};

class EditorLeaves : public Editor, public ::testing::WithParamInterface<LeftCase> {};

TEST_P(EditorLeaves, OnlyARegularFileIsReadAndWhatIsLeftIsRemoved) {
  const LeftCase& c = GetParam();
  std::ofstream(dir_ + "/target") << "secret";
  setenv("VISUAL", script("ed", "rm \"$f\" && " + c.body).c_str(), 1);
  alarm(20);  // a wait on the FIFO ends the test program
  editK1("v1");
  alarm(0);
  const std::string seen = readFile(dir_ + "/seen");
  const std::string name = seen.substr(4, seen.size() - 5);
  const std::string stays = c.stays ? "; not removed: \"" + name + "\" (Directory not empty)" : "";
  EXPECT_EQ(screen_->message(),
            c.why.empty() ? "Pair updated!" : "Value unchanged: " + c.why + stays);
  EXPECT_EQ(screen_->tree().getPairFromPath({"a", "k1"}).item->val(),
            c.why.empty() ? "new" : "v1");
  EXPECT_TRUE(term_->initialised());
  EXPECT_EQ(readFile(dir_ + "/target"), "secret");
  if (c.stays) {
    EXPECT_TRUE(std::filesystem::exists(name + "/x"));
    std::filesystem::remove_all(name);
  }
  EXPECT_TRUE(std::filesystem::is_empty(tmp_));
}

INSTANTIATE_TEST_SUITE_P(Editor, EditorLeaves, ::testing::ValuesIn(kLeft), CaseNames());

// The name shown comes from $TMPDIR, which may hold anything: it reaches the screen quoted.
TEST_F(Editor, WhatStaysIsNamedInDisplayQuoting) {
  const std::string odd = dir_ + "/t\x1b[31m\n";
  std::filesystem::create_directory(odd);
  setenv("TMPDIR", odd.c_str(), 1);
  setenv("VISUAL", script("ed", "rm \"$f\" && mkdir \"$f\" && : > \"$f/x\"").c_str(), 1);
  editK1("v1");
  const std::string seen = readFile(dir_ + "/seen");
  const std::string file = seen.substr(seen.size() - 1 - 8 - 32, 8 + 32);
  EXPECT_EQ(screen_->message(),
            "Value unchanged: the editor left a directory, not a file; not removed: \"" + dir_ +
                "/t\\x1b[31m\\n/" + file + "\" (Directory not empty)");
}

TEST_F(Editor, WhatTheFileHoldsAfterwards) {
  setenv("VISUAL", script("ed", "printf 'new' > \"$f\"").c_str(), 1);
  editK1("old");
  EXPECT_EQ(fileTree(), "\"a\"/\n  \"b\"/\n    \"x\" = \"1\"\n  \"k1\" = \"new\"\n  \"k2\" = \"v2\"\n\"c\"/\n");
}

TEST_F(Editor, VisualThenEditorWithArgumentsThroughTheShell) {
  script("ed", "[ \"$1\" = --flag ] && [ \"$2\" = 'two words' ] && printf ok > \"$f\"");
  setenv("VISUAL", "", 1);  // empty counts as none
  setenv("EDITOR", (dir_ + "/ed --flag 'two words'").c_str(), 1);
  EXPECT_EQ(editorCommand(), dir_ + "/ed --flag 'two words'");
  editK1("v");
  EXPECT_EQ(screen_->message(), "Pair updated!");
  unsetenv("EDITOR");
  EXPECT_EQ(editorCommand(), "vi");
  setenv("VISUAL", "nano", 1);
  setenv("EDITOR", "emacs", 1);
  EXPECT_EQ(editorCommand(), "nano");
}

// The file name reaches the editor as one argument, never as shell text, whatever $TMPDIR
// holds.
TEST_F(Editor, AFileNameTheShellCannotReadAsCode) {
  const std::string odd = dir_ + "/t $(touch ran1) `touch ran2`; touch ran3 '\" *";
  std::filesystem::create_directory(odd);
  setenv("TMPDIR", odd.c_str(), 1);
  setenv("VISUAL", script("ed", "[ $# -eq 1 ] && printf new > \"$f\"").c_str(), 1);
  editK1("old");
  EXPECT_EQ(screen_->message(), "Pair updated!");
  EXPECT_EQ(readFile(dir_ + "/seen").substr(0, 4 + odd.size() + 9), "600 " + odd + "/dunskip-");
  for (const char* ran : {"ran1", "ran2", "ran3"}) {
    EXPECT_FALSE(std::filesystem::exists(ran)) << ran;
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/" + ran)) << ran;
  }
  EXPECT_TRUE(std::filesystem::is_empty(odd));
}

TEST_F(Editor, BucketsAreNotEdited) {
  setenv("VISUAL", script("ed", "printf x > \"$f\"").c_str(), 1);
  open(sample());
  ch('E');
  EXPECT_EQ(screen_->message(), "Cannot edit a bucket, did you mean to (r)ename?");
  EXPECT_EQ(term_->restoreCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/seen"));
}

TEST_F(Editor, ReadOnlyFilesAreNotEdited) {
  setenv("VISUAL", script("ed", "printf x > \"$f\"").c_str(), 1);
  openReadOnly(sample());
  key(term::keyEnter);
  ch('j');
  ch('j');
  ch('E');
  EXPECT_EQ(screen_->message(), "Read-only: test.db was opened with -readonly");
  EXPECT_EQ(term_->restoreCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/seen"));
}

}  // namespace
}  // namespace browser_test
