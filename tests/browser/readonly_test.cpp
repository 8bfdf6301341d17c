// A read-only session: the header says so, every key that would change the file is
// refused with one message, and no key at all writes a byte to the file.
#include <sys/stat.h>

#include "tests/browser/fixture.h"

namespace browser_test {
namespace {

using term::charEvent;
using term::Event;
using term::keyEvent;

const std::string kRefused = "Read-only: test.db was opened with -readonly";

struct FileState {
  std::string bytes;
  timespec mtime{};
};

class ReadOnly : public BrowserTest {
 protected:
  FileState state() {
    struct stat st {};
    EXPECT_EQ(::stat(path_.c_str(), &st), 0);
    return {readFile(path_), st.st_mtim};
  }
};

TEST_F(ReadOnly, HeaderNamesTheMode) {
  openReadOnly(sample(), 100, 24);
  EXPECT_NE(row(0).find("dunskip: test.db [read-only]"), std::string::npos) << row(0);
}

struct RefusedCase {
  const char* what;
  std::vector<Event> keys;  // the cursor's way to the item, then the key
};

const RefusedCase kRefusals[] = {
    {"p, a new pair", {charEvent('p')}},
    {"P, a new pair beside", {charEvent('P')}},
    {"b, a new bucket", {charEvent('b')}},
    {"B, a new bucket beside", {charEvent('B')}},
    {"r on a bucket", {charEvent('r')}},
    {"D, delete", {charEvent('D')}},
    {"e on a pair",
     {keyEvent(term::keyEnter), charEvent('G'), keyEvent(term::keyArrowUp), charEvent('e')}},
    {"Enter on a pair",
     {keyEvent(term::keyEnter), charEvent('G'), keyEvent(term::keyArrowUp),
      keyEvent(term::keyEnter)}},
    {"l on a pair",
     {keyEvent(term::keyEnter), charEvent('G'), keyEvent(term::keyArrowUp), charEvent('l')}},
    {"r on a pair",
     {keyEvent(term::keyEnter), charEvent('G'), keyEvent(term::keyArrowUp), charEvent('r')}},
};

class ReadOnlyRefuses : public ReadOnly, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ReadOnlyRefuses, EveryChangingKey) {
  const RefusedCase& c = GetParam();
  openReadOnly(sample(), 100, 24);
  for (const Event& e : c.keys) press(e);
  EXPECT_EQ(screen_->mode(), BrowserMode::browse);
  EXPECT_EQ(screen_->inputDialog(), nullptr);
  EXPECT_EQ(screen_->message(), kRefused);
  EXPECT_EQ(row(23).substr(0, kRefused.size()), kRefused);
}

INSTANTIATE_TEST_SUITE_P(ReadOnly, ReadOnlyRefuses, ::testing::ValuesIn(kRefusals), CaseNames());

TEST_F(ReadOnly, ExportsStillWork) {
  openReadOnly(sample());
  ch('X');
  ASSERT_EQ(screen_->mode(), BrowserMode::exportJSON);
  typeLine(file("a.json"));
  EXPECT_EQ(screen_->message(), "Value exported to file: " + file("a.json"));
  EXPECT_EQ(readFile(file("a.json")), R"({"b":{"x":"1"},"k1":"v1","k2":"v2"})");
}

TEST_F(ReadOnly, AnEmptyDatabaseDoesNotAskForAFirstBucket) {
  openReadOnly(TreeShape{});
  EXPECT_EQ(screen_->inputDialog(), nullptr);
  ch('B');
  EXPECT_EQ(screen_->message(), kRefused);
}

// Every key of the keyboard, on a bucket, an open bucket and a pair; a dialog that opens
// (only the exports and finding may) is accepted with a text, and a confirmation with y.
TEST_F(ReadOnly, NoKeyWritesAByteOrTouchesTheFile) {
  openReadOnly(sample(), 120, 30);
  const FileState before = state();
  std::vector<Event> keys;
  for (char32_t c = 0x21; c < 0x7F; ++c) keys.push_back(charEvent(c));
  keys.push_back(charEvent(U'é'));
  for (int k = 0; k <= 0x20; ++k) keys.push_back(keyEvent(static_cast<term::Key>(k)));
  keys.push_back(keyEvent(term::keyBackspace2));
  for (term::Key k = term::keyUnknown; k != 0; ++k) keys.push_back(keyEvent(k));  // every special key up to 0xFFFF
  keys.push_back(term::pasteEvent("pasted\ntext"));
  int exports = 0;
  for (const std::vector<Event>& way : {std::vector<Event>{}, {keyEvent(term::keyEnter)},
                                       {keyEvent(term::keyEnter), charEvent('G'), keyEvent(term::keyArrowUp)}}) {
    for (const Event& k : keys) {
      if (k.ch == 'q' || k.key == term::keyEsc || k.key == term::keyCtrlC || k.ch == '?') continue;  // leave or help
      screen_ = std::make_unique<BrowserScreen>(*term_, session_.get(), "test.db", FileAccess{true, readOnlyRequested});
      redraw();
      for (const Event& e : way) press(e);
      press(k);
      if (exportsItem(screen_->mode())) {
        typeLine(file("export" + std::to_string(++exports)));
      } else if (screen_->mode() == BrowserMode::find || screen_->mode() == BrowserMode::goTo) {
        typeLine("k");  // finding only reads
      } else if (screen_->mode() == BrowserMode::confirmDelete) {
        ch('y');
      }
      EXPECT_EQ(screen_->mode(), BrowserMode::browse) << "key " << k.key << " char " << k.ch;
    }
  }
  EXPECT_GT(exports, 0);
  const FileState after = state();
  EXPECT_EQ(after.bytes, before.bytes);
  EXPECT_EQ(after.mtime.tv_sec, before.mtime.tv_sec);
  EXPECT_EQ(after.mtime.tv_nsec, before.mtime.tv_nsec);
}

}  // namespace
}  // namespace browser_test
