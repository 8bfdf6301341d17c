// compact, load into a new file and load into an existing one, killed (in a child process)
// or failing at each of their counted writes and flushes: a new file is there whole or not
// at all, an existing one as it was or fully loaded, and the next run succeeds and leaves
// no temporary file. And the removal of leftovers spares what a live run holds locked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/vorp/fault_sys.h"
#include "tests/vorptool/tool_fixture.h"

namespace vorptool_test {
namespace {

using vorp_test::FaultSys;

constexpr int kKilled = 77;

Content sample() {
  Content c;
  c.buckets["apps"].pairs = {{"alice", "admin"}, {"bob", std::string(3000, 'b')}};
  c.buckets["apps"].buckets["cfg"].pairs["x"] = "y";
  c.buckets["logs"];
  return c;
}

const std::string kDump =
    "{\"bucket\": [{\"key\": \"big\", \"value\": \"" + std::string(5000, 'v') +
    "\"}, {\"key\": \"n\", \"bucket\": [{\"key\": \"k\", \"value\": \"\"}]}]}";

struct Scenario {
  const char* name;
  std::vector<std::string> args;  // "S": the sample file, "T": a file that does not exist
  std::string in;
  std::string target;  // "S" or "T": the file the command writes
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

const Scenario kScenarios[] = {
    {"Compact", {"compact", "S", "T"}, "", "T"},
    {"LoadNew", {"load", "T", "x"}, kDump, "T"},
    {"LoadExisting", {"load", "S", "apps"}, kDump, "S"},
};

class NewFileTest : public ToolTest, public ::testing::WithParamInterface<Scenario> {
 protected:
  // A folder of its own holding the sample file S.
  std::string prepare(const std::string& name) {
    std::string sub = file(name);
    std::filesystem::create_directory(sub);
    writeFile(sub + "/S", sample());
    return sub;
  }
  std::vector<std::string> args(const std::string& sub) const {
    std::vector<std::string> a = GetParam().args;
    for (std::string& s : a)
      if (s == "S" || s == "T") s = sub + "/" + s;
    return a;
  }
  std::string target(const std::string& sub) const { return sub + "/" + GetParam().target; }
  bool targetIsNew() const { return GetParam().target == "T"; }

  static std::set<std::string> entries(const std::string& sub) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(sub))
      names.insert(e.path().filename().string());
    return names;
  }
  // What the target holds after a run that was not disturbed.
  Content expected() {
    const std::string sub = prepare("expected");
    ToolResult r = vorp(args(sub), GetParam().in);
    EXPECT_EQ(r.status, 0) << r.err;
    return contentOf(target(sub));
  }
  // After a disturbed run: the target as before or whole, and a run on the real system then
  // gives the expected file and leaves only S and T in the folder.
  void expectRecovered(const std::string& sub, const Content& want) {
    if (targetIsNew()) {
      EXPECT_FALSE(std::filesystem::exists(target(sub)));
    } else {
      Content now = contentOf(target(sub));
      EXPECT_TRUE(now == sample() || now == want) << vorp_test::firstDifference(sample(), now);
    }
    ToolResult again = vorp(args(sub), GetParam().in);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(vorp_test::firstDifference(want, contentOf(target(sub))), "");
    EXPECT_EQ(vorp({"check", target(sub)}).out, "OK\n");
    std::set<std::string> names{"S"};
    names.insert(GetParam().target);
    EXPECT_EQ(entries(sub), names);
  }
};

TEST_P(NewFileTest, KilledAtEachWrite) {
  const Content want = expected();
  int points = 0;
  for (;; points++) {
    ASSERT_LT(points, 1000);
    SCOPED_TRACE("killed at call " + std::to_string(points));
    const std::string sub = prepare("kill" + std::to_string(points));
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      FaultSys sys(0, false);
      int calls = 0;
      sys.injectWhen(FaultSys::Fault::fail, [&calls, points](const FaultSys::Call&) {
        if (calls++ == points) ::_exit(kKilled);
        return false;
      });
      ::_exit(vorp(args(sub), GetParam().in, &sys).status);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) != kKilled) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      break;
    }
    expectRecovered(sub, want);
  }
  EXPECT_GE(points, 3);
}

TEST_P(NewFileTest, FailingAtEachWrite) {
  const Content want = expected();
  int points = 0;
  for (;; points++) {
    ASSERT_LT(points, 1000);
    SCOPED_TRACE("failing at call " + std::to_string(points));
    const std::string sub = prepare("fail" + std::to_string(points));
    FaultSys sys(0, false);
    sys.inject(FaultSys::Fault::fail, points);
    ToolResult r = vorp(args(sub), GetParam().in, &sys);
    if (r.status == 0) break;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("vorp: " + target(sub) + ": ", 0), 0u) << r.err;
    expectRecovered(sub, want);
  }
  EXPECT_GE(points, 3);
}

// A file made at the path while the run wrote is kept, and the run fails as it would have
// had the file been there from the start.
class MadeMeanwhile : public NewFileTest {};

TEST_P(MadeMeanwhile, IsKept) {
  const std::string sub = prepare("meanwhile");
  FaultSys sys(0, false);
  sys.injectWhen(FaultSys::Fault::fail, [&](const FaultSys::Call& c) {
    if (c.op == FaultSys::Op::fdatasync && !std::filesystem::exists(target(sub)))
      vorp_test::writeFile(target(sub), "mine");
    return false;
  });
  ToolResult r = vorp(args(sub), GetParam().in, &sys);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vorp: " + target(sub) + ": exists already; not overwritten" +
                       (GetParam().args[0] == "load" ? " (nothing loaded)" : "") + "\n");
  EXPECT_EQ(vorp_test::readFile(target(sub)), "mine");
  EXPECT_EQ(entries(sub), (std::set<std::string>{"S", "T"}));
}

INSTANTIATE_TEST_SUITE_P(Commands, NewFileTest, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });
// Those that write a new file.
INSTANTIATE_TEST_SUITE_P(Commands, MadeMeanwhile, ::testing::ValuesIn(kScenarios, kScenarios + 2),
                         [](const auto& info) { return std::string(info.param.name); });

class Leftovers : public ToolTest {};

// Temporary files of T: one unlocked (a killed run's) is removed; one locked (a live run's)
// and names of other forms or of other files are left.
TEST_F(Leftovers, OnlyUnlockedOnesOfTheTargetAreRemoved) {
  writeFile(file("S"), sample());
  for (const char* name :
       {"T.tmp-Ab12Cd", "T.tmp-LiveOn", "T.tmp-short", "T.tmp-Ab12C!", "U.tmp-Ab12Cd"})
    vorp_test::writeFile(file(name), "partial");
  int live = ::open(file("T.tmp-LiveOn").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  ToolResult r = vorp({"compact", file("S"), file("T")});
  ::close(live);
  ASSERT_EQ(r.status, 0) << r.err;
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"S", "T", "T.tmp-LiveOn", "T.tmp-short", "T.tmp-Ab12C!",
                                          "U.tmp-Ab12Cd"}));
  EXPECT_EQ(vorp_test::readFile(file("T.tmp-LiveOn")), "partial");
}

}  // namespace
}  // namespace vorptool_test
