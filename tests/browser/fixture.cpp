/*
 * Drives the browser screen over a real database file and a terminal kept in memory. SetUp makes
 * the folder and opens the handle, open writes a tree through that handle, and show builds the
 * terminal, session and screen. Keys enter through press, which redraws and then runs the task the
 * key started. The session is given a raw pointer to the handle and the screen one to the session,
 * so they are dropped in the reverse order.
 */
#include "tests/browser/fixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace browser_test {

TreeShape sample() {
  TreeShape t;
  t.buckets["a"].pairs = {{"k1", "v1"}, {"k2", "v2"}};
  t.buckets["a"].buckets["b"].pairs = {{"x", "1"}};
  t.buckets["c"] = {};
  return t;
}

std::string rowPaths(const Tree& tree) {
  std::string out;
  for (const Path& p : tree.buildVisiblePathSlice()) out += (out.empty() ? "" : " ") + joinPath(p, "/");
  return out;
}

std::string caseName(const std::string& words) {
  std::string out;
  // Set by a character that is left out, except the comma, and capitalises a lower-case letter
  // right after it: "jump 100,000 rows" gives Jump100000Rows.
  bool start = true;
  for (const char c : words) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (alnum) out += start && c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    start = !alnum && c != ',';  // 100,000 stays one word
  }
  return out;
}

std::string makeTempDir(const std::string& prefix) {
  // mkdtemp replaces the X's in this buffer with the name it made, so the string itself is the
  // result; on failure the empty string goes back and SetUp stops on it.
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

void BrowserTest::SetUp() {
  dir_ = makeTempDir("dunskip-browser");
  ASSERT_FALSE(dir_.empty());
  path_ = dir_ + "/test.db";
  // Tests change the file behind the session's back; a map that never has to grow keeps
  // such a write from waiting for the session's reader.
  vorp::Options opts;
  opts.InitialMmapSize = 1 << 30;
  auto [h, err] = vorp::DB::Open(path_, 0600, &opts);
  ASSERT_FALSE(err) << err.message();
  handle_ = std::move(h);
}

void BrowserTest::TearDown() {
  screen_.reset();
  session_.reset();
  // Null when SetUp failed to open the file, or when a derived TearDown has already released the
  // handle.
  if (handle_) {
    EXPECT_FALSE(handle_->Close());
  }
  handle_.reset();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void BrowserTest::open(const TreeShape& tree, int width, int height) {
  // A session's reader must end before the file is written through the handle.
  screen_.reset();
  session_.reset();
  ASSERT_FALSE(writeTree(*handle_, tree));
  show(width, height, {});
}

void BrowserTest::show(int width, int height, const FileAccess& access) {
  term_ = std::make_unique<term::MemoryTerminal>(width, height);
  session_ = std::make_unique<Session>(handle_.get());
  screen_ = std::make_unique<BrowserScreen>(*term_, session_.get(), "test.db", access);
  redraw();
}

void BrowserTest::openReadOnly(const TreeShape& tree, int width, int height) {
  // Written before the close, since the reopened handle is read-only.
  ASSERT_FALSE(writeTree(*handle_, tree));
  ASSERT_FALSE(handle_->Close());
  vorp::Options options;
  options.ReadOnly = true;
  auto [h, err] = vorp::DB::Open(path_, 0600, &options);
  ASSERT_FALSE(err) << err.message();
  screen_.reset();
  session_.reset();
  handle_ = std::move(h);
  show(width, height, {true, readOnlyRequested});
}

void BrowserTest::toggle(const Path& bucket) {
  ASSERT_FALSE(screen_->tree().toggleOpenBucket(bucket)) << joinPath(bucket);
  redraw();
}

ScreenIndex BrowserTest::press(const term::Event& e) {
  const ScreenIndex index = screen_->handleKeyEvent(e);
  if (index < ScreenIndex::exit) {
    redraw();
    runTasks();
  }
  return index;
}

void BrowserTest::runTasks() {
  auto startTask = [&] {
    std::unique_ptr<Job> job = screen_->takeJob();
    // A job of another kind is taken too, but destroyed here without being run.
    if (job && job->kind() == JobKind::task) jobs_.start(std::move(job), *screen_);
  };
  startTask();
  while (jobs_.running()) {
    if (!term_->eventPending()) {
      if (jobs_.run(*term_)) redraw();
      continue;
    }
    const term::Event e = term_->pollEvent();
    // takeEsc sees the event first; a key it leaves goes to the screen and may start a task of its
    // own.
    if (!jobs_.takeEsc(e, *screen_)) {
      if (e.type == term::EventType::key) (void)screen_->handleKeyEvent(e);
      startTask();
    }
    (void)jobs_.showDueProgress();
    redraw();
  }
}

void BrowserTest::paste(const std::string& text) {
  screen_->handlePasteEvent(term::pasteEvent(text));
  redraw();
}

void BrowserTest::typeLine(const std::string& text) {
  // The unsigned type keeps bytes above 127 positive when they widen to char32_t.
  for (unsigned char c : text) c == ' ' ? key(term::keySpace) : ch(c);
  key(term::keyEnter);
}

void BrowserTest::redraw() { layoutAndDrawScreen(*term_, *screen_, style_); }

std::string BrowserTest::trimmed(int y) const {
  std::string r = row(y);
  // For a blank row npos + 1 wraps to 0, so the whole row is erased.
  r.erase(r.find_last_not_of(' ') + 1);
  return r;
}

std::string BrowserTest::readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace browser_test
