// The browser against the plain literal one (browser_literal.h) on seeded random trees,
// open states and key sequences: after every step both must show the same rows, cursor,
// spot, offset and cells. DUNSKIP_DIFF_SCALE multiplies the number of cases for soak runs.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>

#include "browser/screen.h"
#include "shell/style.h"
#include "term/memory_terminal.h"
#include "tests/browser/fixture.h"
#include "tests/browser/literal.h"
#include "tools/tree_text.h"
#include "vorp/vorp.h"

namespace browser_test {
namespace {

using Rng = std::mt19937_64;

int scale() {
  const char* s = std::getenv("DUNSKIP_DIFF_SCALE");
  return s ? std::max(std::atoi(s), 1) : 1;
}

int pick(Rng& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
bool chance(Rng& rng, double p) { return std::bernoulli_distribution(p)(rng); }

// Names that are prefixes of each other, hold the path separator or a line break, invalid
// UTF-8, and long ones that must be cut; empty only where the tree is built in memory.
std::string randomName(Rng& rng, bool allowEmpty) {
  static const char* const fixed[] = {"a", "ab", "abc", "b", "a → b", "x\ny", "é", "\xff\xfe", "k", "a →"};
  switch (pick(rng, 0, 9)) {
    case 0:
      if (allowEmpty) return "";
      [[fallthrough]];
    case 1:
    case 2:
      return fixed[pick(rng, 0, 9)];
    case 3: {
      std::string s(static_cast<size_t>(pick(rng, 20, 90)), 'n');
      for (char& c : s) c = static_cast<char>('a' + pick(rng, 0, 25));
      return s;
    }
    default: {
      std::string s(static_cast<size_t>(pick(rng, 1, 3)), 'a');
      for (char& c : s) c = static_cast<char>('a' + pick(rng, 0, 2));
      return s;
    }
  }
}

std::string randomValue(Rng& rng) {
  switch (pick(rng, 0, 5)) {
    case 0: return "";
    case 1: return "two\nlines";
    case 2: return std::string(static_cast<size_t>(pick(rng, 40, 200)), 'v');
    default: return std::to_string(pick(rng, 0, 99999));
  }
}

// A bucket of about budget items (sub-buckets and pairs share one namespace).
void fillShape(Rng& rng, TreeShape& t, int depth, int& budget, int shape, bool allowEmpty) {
  const int subs = shape == 1 ? (depth < 14 ? 1 : 0) : shape == 2 ? (depth < 3 ? pick(rng, 0, 25) : 0) : pick(rng, 0, depth < 4 ? 4 : 1);
  const int pairs = shape == 2 ? pick(rng, 10, 60) : pick(rng, 0, 5);
  for (int i = 0; i < pairs && budget > 0; i++) {
    std::string n = randomName(rng, allowEmpty);
    if (t.buckets.count(n) || t.pairs.count(n)) continue;
    t.pairs[n] = randomValue(rng);
    budget--;
  }
  for (int i = 0; i < subs && budget > 0; i++) {
    std::string n = randomName(rng, allowEmpty);
    if (t.buckets.count(n) || t.pairs.count(n)) continue;
    budget--;
    fillShape(rng, t.buckets[n], depth + 1, budget, shape, allowEmpty);
  }
}

// shape 0: mixed, 1: one deep chain, 2: many siblings.
TreeShape randomTree(Rng& rng, bool allowEmpty) {
  TreeShape top;
  const int shape = pick(rng, 0, 2);
  int budget = pick(rng, 5, 150);
  const int tops = pick(rng, 1, 6);
  for (int i = 0; i < tops; i++) {
    std::string n = randomName(rng, allowEmpty);
    if (top.buckets.count(n)) continue;
    fillShape(rng, top.buckets[n], 1, budget, shape, allowEmpty);
  }
  return top;
}

std::unique_ptr<Bucket> buildBucket(const std::string& name, const TreeShape& t) {
  auto b = std::make_unique<Bucket>();
  b->setName(name);
  for (const auto& [n, child] : t.buckets) b->addBucket(buildBucket(n, child));
  for (const auto& [k, v] : t.pairs) b->addPair(k, v);
  return b;
}

std::shared_ptr<Tree> buildTree(const TreeShape& top) {
  auto tree = std::make_shared<Tree>();
  for (const auto& [n, child] : top.buckets) tree->addBucket(buildBucket(n, child));
  return tree;
}

// The same random open state on two trees of the same shape.
void openLike(Rng& rng, double p, Bucket& a, Bucket& b) {
  const bool open = chance(rng, p);
  a.setExpanded(open);
  b.setExpanded(open);
  auto bs = b.buckets();
  auto it = bs.begin();
  for (Bucket& c : a.buckets()) openLike(rng, p, c, *it++);
}

void allPaths(const Bucket& b, std::vector<Path>& out) {
  out.push_back(b.path());
  for (const Bucket& c : b.buckets()) allPaths(c, out);
  for (const Pair& p : b.pairs()) out.push_back(p.path());
}

std::string show(const Path& p) {
  std::string s = "[";
  for (size_t i = 0; i < p.size(); i++) s += (i ? "|" : "") + p[i];
  return s + "]";
}

std::string describe(const term::Event& e) {
  if (e.type == term::EventType::resize) return "resize " + std::to_string(e.width) + "x" + std::to_string(e.height);
  if (e.ch) return std::string("'") + static_cast<char>(e.ch) + "'";
  return "key " + std::to_string(e.key);
}

// The first difference between the two screens, or empty.
std::string difference(BrowserScreen& fast, term::MemoryTerminal& ft, literal::Browser& ref,
                       term::MemoryTerminal& rt) {
  std::ostringstream out;
  const std::vector<Path> rows = literal::visibleRows(*ref.tree);
  if (fast.tree().visibleRowCount() != rows.size())
    out << "row count " << fast.tree().visibleRowCount() << " vs " << rows.size() << "\n";
  else if (fast.tree().visiblePathRange(0, rows.size()) != rows)
    out << "rows differ\n";
  if (fast.cursor() != ref.currentPath)
    out << "cursor " << show(fast.cursor()) << " vs " << show(ref.currentPath) << "\n";
  if (fast.scroll().cursorSpot != ref.curPathSpot)
    out << "curPathSpot " << fast.scroll().cursorSpot << " vs " << ref.curPathSpot << "\n";
  if (fast.scroll().offset != ref.treeOffset)
    out << "treeOffset " << fast.scroll().offset << " vs " << ref.treeOffset << "\n";
  if (fast.viewPort().numberOfRows != ref.numberOfRows || fast.viewPort().firstRow != ref.firstRow)
    out << "viewPort\n";
  const term::Size size = ft.size();
  for (int y = 0; y < size.height; y++)
    for (int x = 0; x < size.width; x++)
      if (!(ft.cell(x, y) == rt.cell(x, y))) {
        out << "cell (" << x << "," << y << ")\n fast: " << ft.row(y) << "\n  ref: " << rt.row(y) << "\n";
        return out.str();
      }
  return out.str();
}

class BrowserDiff : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = makeTempDir("dunskip-diff");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    if (handle_) {
      EXPECT_FALSE(handle_->Close());
    }
    handle_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // A fresh file holding top, which the sessions of later cases work on.
  void writeFile(const TreeShape& top, uint64_t seed) {
    if (handle_) {
      EXPECT_FALSE(handle_->Close());
    }
    auto [h, err] = vorp::DB::Open(dir_ + "/case" + std::to_string(seed) + ".db", 0600);
    ASSERT_FALSE(err) << err.message();
    handle_ = std::move(h);
    handle_->NoSync = true;
    ASSERT_FALSE(writeTree(*handle_, top));
  }

  // Counted in the file: the trees may not have been reloaded since the last change.
  size_t topLevelBuckets() {
    size_t n = 0;
    (void)handle_->View([&](vorp::Tx& tx) {
      return tx.ForEach([&](vorp::Bytes, vorp::Bucket*) {
        n++;
        return vorp::Error();
      });
    });
    return n;
  }

  // A random change to the file through the model's editing operations, never removing
  // the last top-level bucket. Half of them hit the cursor's item or one of its buckets,
  // so that reloads leave the cursor on a path that is gone. The session reloads after
  // each change; the literal browser then does the same from a full load, with a renamed
  // bucket renamed in its old tree first, as the browser's dialog does it.
  void changeFile(Rng& rng, literal::Browser& ref, Session& session) {
    const Tree* before = session.tree().get();
    changeThroughSession(rng, ref, session);
    if (session.tree().get() != before) ref.reload();
  }

  void changeThroughSession(Rng& rng, literal::Browser& ref, Session& session) {
    std::vector<Path> paths;
    for (const Bucket& b : ref.tree->buckets()) allPaths(b, paths);
    if (paths.empty()) return;
    Path p = paths[static_cast<size_t>(pick(rng, 0, static_cast<int>(paths.size()) - 1))];
    if (!ref.currentPath.empty() && chance(rng, 0.5)) {
      p = ref.currentPath;
      if (chance(rng, 0.5)) p.resize(static_cast<size_t>(pick(rng, 1, static_cast<int>(p.size()))));
      if (chance(rng, 0.5)) {
        const std::string name = randomName(rng, false);
        if (session.renameBucket(p, name).ok())
          if (literal::Found f = literal::itemAt(*ref.tree, p); f.bucket && !f.pair) f.bucket->setName(name);
        return;
      }
    }
    switch (pick(rng, 0, 3)) {
      case 0:
        if (p.size() > 1 || topLevelBuckets() > 1) (void)session.deleteKey(p);
        break;
      case 1: (void)session.insertBucket(p, randomName(rng, false)); break;
      case 2: (void)session.insertPair(Path(p.begin(), p.end() - (p.size() > 1 ? 1 : 0)), randomName(rng, false), randomValue(rng)); break;
      default: (void)session.updatePairValue(p, randomValue(rng)); break;
    }
  }

  // How the browser's tree starts: copied by a full load, built in memory, or read by the
  // session as it is asked for (against the literal browser's full load).
  enum class Start { fullLoad, inMemory, session };

  // One random case: tree, open state, sizes and steps from seed. A session's tree starts
  // with some top-level buckets open and reads the rest as keys open it.
  void runCase(uint64_t seed, Start start, int steps) {
    const bool throughFile = start != Start::inMemory;
    Rng rng(seed);
    const TreeShape top = randomTree(rng, !throughFile);
    std::shared_ptr<Tree> fastTree, refTree;
    std::unique_ptr<Session> own;
    if (throughFile) {
      writeFile(top, seed);
      if (HasFatalFailure()) return;
      refTree = Tree::load(*handle_);
      if (start == Start::session) {
        own = std::make_unique<Session>(handle_.get());
        fastTree = own->tree();
      } else {
        fastTree = Tree::load(*handle_);
      }
    } else {
      fastTree = buildTree(top);
      refTree = buildTree(top);
    }
    const double openness = std::array{0.2, 0.6, 1.0}[static_cast<size_t>(pick(rng, 0, 2))];
    auto rb = refTree->buckets();
    auto it = rb.begin();
    for (Bucket& b : fastTree->buckets()) {
      if (start != Start::session) {
        openLike(rng, openness, b, *it++);
      } else if (chance(rng, openness / 2)) {
        b.setExpanded(true);
        (*it++).setExpanded(true);
      } else {
        ++it;
      }
    }

    auto [w, h] = randomSize(rng);
    term::MemoryTerminal ft(w, h), rt(w, h);
    if (!own) own = std::make_unique<Session>(handle_.get(), fastTree);
    fastTree.reset();  // the session holds it until its first reload replaces it
    Session& session = *own;
    BrowserScreen fast(ft, &session, "diff.db");
    // Messages stay until replaced: a time-out runs on the clock, which the two would read
    // at different moments (their expiry has its own test).
    const auto frozen = std::chrono::steady_clock::now();
    fast.setClock([frozen] { return frozen; });
    literal::Browser ref(rt, refTree, handle_.get(), "diff.db");
    // A session that reads its tree from the file measures sizes from the start.
    ref.showSizes = start == Start::session;
    const Style style = defaultStyle();
    std::vector<std::string> log;
    auto redraw = [&] {
      // Both messages are as old as each other: the two draws happen one after the other,
      // and on a slow run a 2 s expiry could otherwise fall between them.
      const auto now = std::chrono::steady_clock::now();
      ref.messageTime = now;
      layoutAndDrawScreen(ft, fast, style);
      drawBackground(rt, style.defaultBg);
      ref.drawScreen(style);
    };
    redraw();
    for (int step = 0; step <= steps; step++) {
      if (step > 0) {
        const std::optional<term::Event> next = randomEvent(rng, throughFile);
        const term::Event e = next.value_or(term::Event{});
        if (!next) {
          changeFile(rng, ref, session);
        } else if (e.type == term::EventType::resize) {
          ft.setSize(e.width, e.height);
          rt.setSize(e.width, e.height);
        } else {
          fast.handleKeyEvent(e);
          ref.handleKey(e);
        }
        log.push_back(next ? describe(e) : "change file");
        // A key that opens a dialog does so in both; the dialog is cancelled at once.
        ASSERT_EQ(fast.mode() != BrowserMode::unset && fast.mode() != BrowserMode::browse,
                  ref.dialogRequested)
            << "seed " << seed << " after " << log.back();
        if (ref.dialogRequested) {
          fast.handleKeyEvent(term::keyEvent(term::keyEsc));
          ref.dialogRequested = false;
        }
        ref.keepMessage();  // as the frozen clock keeps the screen's
        redraw();
      }
      std::string diff = difference(fast, ft, ref, rt);
      // A message whose time runs out between the two draws shows in one of them only, and
      // the first draw again may meet the same moment from the other side; drawn twice more,
      // both agree unless the screens really differ.
      for (int again = 0; again < 2 && !diff.empty(); again++) {
        redraw();
        diff = difference(fast, ft, ref, rt);
      }
      if (!diff.empty()) {
        std::string trail;
        for (size_t i = log.size() > 20 ? log.size() - 20 : 0; i < log.size(); i++) trail += log[i] + "; ";
        FAIL() << "seed " << seed << (throughFile ? " (file)" : " (in memory)") << " step " << step << " size "
               << ft.size().width << "x" << ft.size().height << "\nlast steps: " << trail << "\n" << diff;
      }
    }
  }

  static std::pair<int, int> randomSize(Rng& rng) {
    static const std::pair<int, int> sizes[] = {{1, 1},   {2, 3},   {3, 2},   {10, 4},  {20, 6},
                                                {40, 10}, {80, 24}, {81, 24}, {81, 3},  {100, 30},
                                                {120, 8}, {60, 40}, {200, 60}, {161, 12}};
    if (chance(rng, 0.3)) return {pick(rng, 1, 220), pick(rng, 1, 70)};
    return sizes[static_cast<size_t>(pick(rng, 0, std::size(sizes) - 1))];
  }

  // A key or a resize; none for a change to the file (only with a file).
  static std::optional<term::Event> randomEvent(Rng& rng, bool throughFile) {
    using term::charEvent;
    using term::keyEvent;
    const int r = pick(rng, 0, 99);
    if (r < 18) return charEvent('j');
    if (r < 30) return charEvent('k');
    if (r < 34) return charEvent('g');
    if (r < 38) return charEvent('G');
    if (r < 45) return keyEvent(term::keyCtrlF);
    if (r < 52) return keyEvent(term::keyCtrlB);
    if (r < 63) return keyEvent(term::keyEnter);
    if (r < 68) return charEvent('l');
    if (r < 75) return charEvent('h');
    if (r < 81) {
      static const term::Key arrows[] = {term::keyArrowUp, term::keyArrowDown, term::keyArrowLeft, term::keyArrowRight};
      return keyEvent(arrows[pick(rng, 0, 3)]);
    }
    if (r < 83) return charEvent('e');
    if (r < 88) {
      auto [w, h] = randomSize(rng);
      return term::resizeEvent(w, h);
    }
    if (!throughFile) return charEvent('j');
    if (r < 94) return keyEvent(term::keyCtrlR);
    return std::nullopt;
  }

  std::string dir_;
  std::unique_ptr<vorp::DB> handle_;
};

TEST_F(BrowserDiff, RandomFilesWithReloadsAndChanges) {
  const int cases = 100 * scale();
  for (int c = 0; c < cases && !HasFailure(); c++) runCase(1000 + static_cast<uint64_t>(c), Start::fullLoad, 150);
}

TEST_F(BrowserDiff, RandomTreesInMemoryWithEmptyNames) {
  const int cases = 140 * scale();
  for (int c = 0; c < cases && !HasFailure(); c++) runCase(50000 + static_cast<uint64_t>(c), Start::inMemory, 150);
}

// Buckets read only as they are opened, looked into or reloaded: random opens, closes,
// edits and reloads against the literal browser on a full load of the same file.
TEST_F(BrowserDiff, SessionReadsWhatItShowsLikeAFullLoad) {
  const int cases = 100 * scale();
  for (int c = 0; c < cases && !HasFailure(); c++) runCase(90000 + static_cast<uint64_t>(c), Start::session, 150);
}

}  // namespace
}  // namespace browser_test
