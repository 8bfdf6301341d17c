// The real program's check over damaged files: valid files made by the engine, each damaged
// in one place at a time (page headers, elements, branch children, meta records, the
// length of the file). Every run ends in OK, findings, an error naming the file, or the
// engine's stop with its message; never in a signal. What the check passes can be dumped;
// the damaged shapes of nested buckets also go through dump, stats and compact.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/vorp/damaged_shapes.h"
#include "tests/vorptool/tool_fixture.h"
#include "vorp/vorp.h"

extern char** environ;

namespace vorptool_test {
namespace {
using vorp_test::remeta;

struct Ended {
  bool signalled = false;
  int status = -1;
  std::string out, err;
};

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void spit(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

// The program with these arguments, in a process of its own.
Ended runInChild(std::vector<std::string> args, const std::string& dir) {
  const std::string out = dir + "/out", err = dir + "/err";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  args.insert(args.begin(), VORP_PROGRAM);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  Ended e;
  if (posix_spawn(&pid, VORP_PROGRAM, &fa, nullptr, argv.data(), environ) != 0) return e;
  posix_spawn_file_actions_destroy(&fa);
  int ws = 0;
  while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
  }
  e.signalled = WIFSIGNALED(ws);
  e.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  e.out = slurp(out);
  e.err = slurp(err);
  return e;
}

// The program's check of path.
Ended checkInChild(const std::string& path, const std::string& dir) {
  return runInChild({"check", "-timeout", "1ms", path}, dir);
}

void put64(std::string& f, size_t off, uint64_t v) {
  if (off + 8 <= f.size()) std::memcpy(&f[off], &v, 8);
}
void put32(std::string& f, size_t off, uint32_t v) {
  if (off + 4 <= f.size()) std::memcpy(&f[off], &v, 4);
}
void put16(std::string& f, size_t off, uint16_t v) {
  if (off + 2 <= f.size()) std::memcpy(&f[off], &v, 2);
}

// Valid files with inline and paged buckets, branches, overflow pages and a free list.
std::vector<Content> shapes() {
  Content small;
  small.buckets["a"].pairs = {{"k", "v"}, {"e", ""}};
  small.buckets["a"].buckets["in"].pairs["x"] = "y";
  Content wide;
  for (int i = 0; i < 150; i++) wide.buckets["many"].pairs["key-" + std::to_string(100000 + i)] = std::string(20, 'v');
  wide.buckets["many"].buckets["sub"].pairs["big"] = std::string(9000, 'b');
  wide.buckets["z"];
  return {small, wide};
}

class CheckDamaged : public ToolTest {};

TEST_F(CheckDamaged, FindingsNeverACrash) {
  int runs = 0, clean = 0, findings = 0, refused = 0, stopped = 0;
  auto run = [&](const std::string& image, const std::string& what) {
    const std::string path = file("damaged.vorp");
    ::unlink(path.c_str());
    spit(path, image);
    Ended e = checkInChild(path, dir);
    runs++;
    ASSERT_FALSE(e.signalled) << what << "\n" << e.err;
    if (e.status == 0) {
      EXPECT_EQ(e.out, "OK\n") << what;
      // What the check passes can be dumped.
      Ended dump = runInChild({"dump", path}, dir);
      EXPECT_FALSE(dump.signalled) << what;
      EXPECT_EQ(dump.status, 0) << what << "\n" << dump.err;
      clean++;
    } else if (e.status == 1 && !e.out.empty()) {
      findings++;
    } else if (e.status == 1) {
      EXPECT_EQ(e.err.rfind("vorp: " + path + ": ", 0), 0u) << what << "\n" << e.err;
      refused++;
    } else {
      ASSERT_EQ(e.status, vorp::kFatalExitStatus) << what << "\n" << e.err;
      EXPECT_EQ(e.err.rfind("vorp: stopped on a damaged file: ", 0), 0u) << what << "\n" << e.err;
      stopped++;
      if (std::getenv("VORP_SHOW_STOPS")) std::printf("%s: %s", what.c_str(), e.err.c_str());
    }
  };

  int shape = 0;
  for (const Content& c : shapes()) {
    const std::string valid = file("valid" + std::to_string(shape++) + ".vorp");
    writeFile(valid, c);
    const std::string image = slurp(valid);
    const size_t ps = 4096;  // the page size of files made on this machine's usual page size
    ASSERT_EQ(vorp_test::readMeta(image, ps, 0).pageSize, ps);
    const size_t pages = image.size() / ps;
    for (size_t p = 2; p < pages; p++) {
      const size_t at = p * ps;
      auto damaged = [&](const char* what, const std::function<void(std::string&)>& fn) {
        std::string f = image;
        fn(f);
        run(f, "page " + std::to_string(p) + ": " + what);
      };
      for (uint16_t flags : {0x00, 0x01, 0x02, 0x04, 0x10, 0xFF})
        damaged("flags", [&](std::string& f) { put16(f, at + 8, flags); });
      for (uint16_t count : {0, 1, 0xFFFF}) damaged("count", [&](std::string& f) { put16(f, at + 10, count); });
      for (uint32_t overflow : {1u, 0xFFFFFFFFu})
        damaged("overflow", [&](std::string& f) { put32(f, at + 12, overflow); });
      damaged("id", [&](std::string& f) { put64(f, at, p + 1); });
      for (size_t field : {4, 8, 12}) damaged("element", [&](std::string& f) { put32(f, at + 16 + field, 0xFFFFFF00); });
      for (uint64_t child : {uint64_t(0), uint64_t(p), uint64_t(1) << 40})
        damaged("child", [&](std::string& f) { put64(f, at + 16 + 8, child); });
      damaged("cut", [&](std::string& f) { f.resize(at); });
    }
    for (uint64_t mark : {uint64_t(3), uint64_t(1) << 40})
      run([&] {
        std::string f = image;
        remeta(f, ps, [&](vorp_test::MetaFields& m) { m.pgid = mark; });
        return f;
      }(), "mark");
    run([&] {
      std::string f = image;
      remeta(f, ps, [&](vorp_test::MetaFields& m) { m.root = uint64_t(1) << 40; });
      return f;
    }(), "root");
  }
  std::printf("%d damaged files: %d OK, %d with findings, %d refused, %d stopped\n", runs, clean, findings, refused,
              stopped);
  EXPECT_GT(findings, runs / 4);
}

// A meta that claims 2^40 pages: one finding for the pages past the end, not one per id.
TEST_F(CheckDamaged, MarkFarBeyondTheFile) {
  const std::string path = file("a.vorp");
  writeFile(path, shapes()[0]);
  std::string f = slurp(path);
  const size_t pages = f.size() / 4096;
  uint64_t mark = 0;
  remeta(f, 4096, [&](vorp_test::MetaFields& m) {
    mark = std::max<uint64_t>(mark, m.pgid);
    m.pgid = uint64_t(1) << 40;
  });
  spit(path, f);
  Ended e = checkInChild(path, dir);
  EXPECT_EQ(e.status, 1);
  // Pages the file holds beyond its old mark are unaccounted for; the rest is one finding.
  std::string want;
  for (uint64_t id = mark; id < pages; id++) want += "page " + std::to_string(id) + ": unreachable unfreed\n";
  want += "pages " + std::to_string(pages) + "\u2013" + std::to_string((uint64_t(1) << 40) - 1) +
          ": beyond the end of the file\n";
  EXPECT_EQ(e.out, want);
}

// A command that did not succeed: one line on standard error, the file's name or the stop.
void expectClearEnd(const Ended& e, int status, const std::string& what) {
  ASSERT_FALSE(e.signalled) << what << "\n" << e.err;
  EXPECT_EQ(e.status, status) << what << "\n" << e.out << e.err;
  if (status == 0) {
    EXPECT_EQ(e.err, "") << what;
    return;
  }
  EXPECT_EQ(std::count(e.err.begin(), e.err.end(), '\n'), 1) << what << "\n" << e.err;
  const std::string prefix =
      status == vorp::kFatalExitStatus ? "vorp: stopped on a damaged file: " : "vorp: ";
  EXPECT_EQ(e.err.rfind(prefix, 0), 0u) << what << "\n" << e.err;
}

// How stats and compact end on each damaged shape of nested buckets (check always reports
// findings, dump always refuses). Stats counts pages and stops only where pages repeat or
// lie outside the file; compact copies a pair at the top level as it is.
struct ShapeEnds {
  const char* name;
  int stats;
  int compact;
};
const std::vector<ShapeEnds> shapeEnds = {
    {"bucket inside itself", vorp::kFatalExitStatus, 1},
    {"bucket containing its parent", vorp::kFatalExitStatus, 1},
    {"root beyond the end", vorp::kFatalExitStatus, 1},
    {"root beyond the end below the mark", vorp::kFatalExitStatus, 1},
    {"shared subtree", vorp::kFatalExitStatus, 1},
    {"bucket not found by its name", 0, 1},
    {"bucket value too short", 0, vorp::kFatalExitStatus},
    {"pair at the top level", 0, 0},
};

TEST_F(CheckDamaged, NestingShapesEndWithAMessage) {
  const std::vector<vorp_test::DamagedShape> shapes = vorp_test::damagedShapes();
  ASSERT_EQ(shapes.size(), shapeEnds.size());
  const std::string path = file("shape.vorp"), copy = file("copy.vorp");
  for (size_t i = 0; i < shapes.size(); i++) {
    const std::string what = shapes[i].name;
    ASSERT_EQ(what, shapeEnds[i].name);
    spit(path, shapes[i].file.image);
    Ended check = checkInChild(path, dir);
    ASSERT_FALSE(check.signalled) << what;
    EXPECT_EQ(check.status, 1) << what << "\n" << check.err;
    EXPECT_NE(check.out, "") << what;
    EXPECT_EQ(check.out.find("OK"), std::string::npos) << what;
    Ended dump = runInChild({"dump", path}, dir);
    expectClearEnd(dump, 1, what + ": dump");
    EXPECT_EQ(dump.err.rfind("vorp: " + path + ": ", 0), 0u) << what << "\n" << dump.err;
    expectClearEnd(runInChild({"stats", path}, dir), shapeEnds[i].stats, what + ": stats");
    ::unlink(copy.c_str());
    expectClearEnd(runInChild({"compact", path, copy}, dir), shapeEnds[i].compact,
                   what + ": compact");
  }
}

// Valid files the check passes are dumped, counted and compacted: inline and paged buckets,
// overflow values, empty buckets, deep nesting, nothing at all.
TEST_F(CheckDamaged, WhatTheCheckPassesIsDumped) {
  using vorp::Bytes;
  using vorp::Error;
  Content inlined;
  inlined.buckets["a"].pairs = {{"k", "v"}, {"e", ""}};
  inlined.buckets["a"].buckets["in"].pairs["x"] = "y";
  Content overflow;
  overflow.buckets["big"].pairs = {{"v", std::string(20000, 'v')}, {std::string(1500, 'k'), "w"}};
  overflow.buckets["big"].buckets["sub"].pairs["b"] = std::string(9000, 'b');
  Content empty;
  empty.buckets["e"];
  empty.buckets["f"].buckets["g"];
  const struct {
    const char* name;
    std::function<void(const std::string& path)> make;
  } files[] = {
      {"inline buckets", [&](const std::string& p) { writeFile(p, inlined); }},
      {"overflow values", [&](const std::string& p) { writeFile(p, overflow); }},
      {"empty buckets", [&](const std::string& p) { writeFile(p, empty); }},
      {"2,000 levels",
       [](const std::string& p) {
         writeFile(p, [](vorp::Tx& tx) {
           auto [b, err] = tx.CreateBucket(Bytes::of("0"));
           for (int i = 1; i < 2000 && !err; i++)
             std::tie(b, err) = b->CreateBucket(Bytes::of("b"));
           return err ? err : b->Put(Bytes::of("k"), Bytes::of(std::string(3000, 'v')));
         });
       }},
      {"nothing", [](const std::string& p) { writeFile(p, [](vorp::Tx&) { return Error(); }); }},
  };
  const std::string copy = file("copy.vorp");
  for (size_t i = 0; i < std::size(files); i++) {
    const std::string what = files[i].name;
    const std::string path = file("valid" + std::to_string(i) + ".vorp");
    files[i].make(path);
    Ended check = checkInChild(path, dir);
    ASSERT_EQ(check.out, "OK\n") << what << "\n" << check.err;
    Ended dump = runInChild({"dump", path}, dir);
    expectClearEnd(dump, 0, what + ": dump");
    EXPECT_EQ(dump.out.rfind("{\"bucket\": [", 0), 0u) << what;
    expectClearEnd(runInChild({"stats", path}, dir), 0, what + ": stats");
    ::unlink(copy.c_str());
    expectClearEnd(runInChild({"compact", path, copy}, dir), 0, what + ": compact");
  }
}

}  // namespace
}  // namespace vorptool_test
