// Every subcommand on a small file built by the test: output, error line and status, and
// for changes what a second command then reads back.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/quote.h"
#include "tests/vorptool/tool_fixture.h"
#include "vorp/fatal.h"

extern char** environ;

namespace vorptool_test {
namespace {

using namespace std::string_literals;

// apps/ (alice, empty, cfg/ with x, none/ empty, and a non-UTF-8 key), logs/ (empty).
Content sample() {
  Content c;
  Content& apps = c.buckets["apps"];
  apps.pairs = {{"alice", "admin"}, {"empty", ""}, {"\xfe", "\xff\x00"s}};
  apps.buckets["cfg"].pairs["x"] = "y";
  apps.buckets["none"];
  c.buckets["logs"];
  return c;
}

struct Case {
  const char* name;
  std::vector<std::string> args;  // "F": the sample file, "G": a file that does not exist
  std::string in;
  int status;
  std::string out;
  std::string err;  // "F" stands for the sample file's path; "*" at the end: a prefix
  // A second command run after the first, and its standard output.
  std::vector<std::string> then = {};
  std::string thenOut = {};
};

// gtest shows a parameter by its name rather than its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::string kCheckUsage =
    "Usage: vorp check [OPTIONS] FILE\nRuns the consistency check; prints each finding, or OK.\nOptions:\n"
    "  -timeout duration\n    \tDB file open timeout (default 1s)\n";

// The program's name and the project's version (the library's, from the same place).
const std::string kVersionLine = "vorp " + std::string(vorp::Version()) + "\n";

const std::string kHelpUsage =
    "Usage: vorp help [COMMAND]\nPrints the commands, or the usage and options of one.\n";
const std::string kVersionUsage = "Usage: vorp version\nPrints the program's name and version.\n";

const Case kCases[] = {
    // reading
    {"LsTop", {"ls", "F"}, "", 0, "apps/\nlogs/\n", ""},
    {"LsBucket", {"ls", "F", "apps"}, "", 0, "alice\t5\ncfg/\nempty\t0\nnone/\n\"\\xfe\"\t2\n", ""},
    {"LsEmpty", {"ls", "F", "logs"}, "", 0, "", ""},
    {"LsMissing", {"ls", "F", "apps", "nope"}, "", 1, "", "vorp: F: no bucket apps/nope\n"},
    {"GetValue", {"get", "F", "apps", "alice"}, "", 0, "admin", ""},
    {"GetEmptyValue", {"get", "F", "apps", "empty"}, "", 0, "", ""},
    {"GetBinary", {"get", "F", "apps", "\xfe"}, "", 0, "\xff\x00"s, ""},
    {"GetNested", {"get", "F", "apps", "cfg", "x"}, "", 0, "y", ""},
    {"GetBucket", {"get", "F", "apps", "cfg"}, "", 1, "", "vorp: F: a bucket, not a pair: apps/cfg\n"},
    {"GetMissingKey", {"get", "F", "apps", "zz"}, "", 1, "", "vorp: F: no pair apps/zz\n"},
    {"GetMissingBucket", {"get", "F", "nope", "k"}, "", 1, "", "vorp: F: no bucket nope\n"},
    {"GetMissingFile", {"get", "G", "a", "k"}, "", 1, "", "vorp: G: No such file or directory\n"},
    // A path through a pair names the pair.
    {"LsThroughPair", {"ls", "F", "apps", "alice"}, "", 1, "", "vorp: F: a pair, not a bucket: apps/alice\n"},
    {"GetThroughPair", {"get", "F", "apps", "alice", "k"}, "", 1, "",
     "vorp: F: a pair, not a bucket: apps/alice\n"},
    {"DumpThroughPair", {"dump", "F", "apps", "empty", "x"}, "", 1, "",
     "vorp: F: a pair, not a bucket: apps/empty\n"},
    {"DuThroughPair", {"du", "F", "apps", "\"\\xfe\""}, "", 1, "",
     "vorp: F: a pair, not a bucket: apps/\"\\xfe\"\n"},
    {"CheckClean", {"check", "F"}, "", 0, "OK\n", ""},
    {"DumpBucket", {"dump", "F", "apps", "cfg"}, "", 0, "{\"bucket\": [\n  {\"key\": \"x\", \"value\": \"y\"}\n]}\n", ""},
    {"DumpEmpty", {"dump", "F", "logs"}, "", 0, "{\"bucket\": []}\n", ""},
    {"StatsJson", {"stats", "-json", "F"}, "", 0, "{\"file_size\": *", ""},
    {"StatsLines", {"stats", "F"}, "", 0, "file_size       *", ""},
    // usage
    {"NoCommand", {}, "", 2, "", "Usage: vorp COMMAND [OPTIONS] ARGS\n*"},
    {"UnknownCommand", {"frob"}, "", 2, "", "vorp: no such command: frob\nUsage: vorp COMMAND*"},
    {"Help", {"help"}, "", 0, "Usage: vorp COMMAND [OPTIONS] ARGS\nCommands:\n  check FILE\n*", ""},
    {"HelpCommand", {"help", "check"}, "", 0, kCheckUsage, ""},
    // Help asked for is an answer on standard output; a mistake before it stays an error.
    {"HelpOption", {"check", "-h"}, "", 0, kCheckUsage, ""},
    {"HelpLongOption", {"check", "--help", "F"}, "", 0, kCheckUsage, ""},
    {"HelpAfterAnOption", {"check", "-timeout", "2s", "-help"}, "", 0, kCheckUsage, ""},
    {"HelpAfterAMistake", {"check", "-x", "-h"}, "", 2, "", "flag provided but not defined: -x\n" + kCheckUsage},
    {"HelpNeedsNoFile", {"put", "-h"}, "", 0, "Usage: vorp put [OPTIONS] FILE BUCKET... KEY\n*", ""},
    {"Version", {"version"}, "", 0, kVersionLine, ""},
    {"VersionOption", {"--version"}, "", 0, kVersionLine, ""},
    {"VersionShortOption", {"-version"}, "", 0, kVersionLine, ""},
    {"VersionTakesNoArgument", {"version", "F"}, "", 2, "", "Usage: vorp COMMAND [OPTIONS] ARGS\n*"},
    {"HelpOfHelp", {"help", "-h"}, "", 0, kHelpUsage, ""},
    {"HelpOfHelpLong", {"help", "--help"}, "", 0, kHelpUsage, ""},
    {"HelpOfHelpAsOption", {"-help", "-h"}, "", 0, kHelpUsage, ""},
    {"HelpOfVersion", {"version", "-h"}, "", 0, kVersionUsage, ""},
    {"HelpOfVersionLong", {"--version", "-help"}, "", 0, kVersionUsage, ""},
    {"HelpOfVersionThenMore", {"version", "-h", "F"}, "", 2, "", "Usage: vorp COMMAND [OPTIONS] ARGS\n*"},
    {"HelpOfAnUnknownOption", {"help", "-x"}, "", 2, "", "vorp: no such command: -x\n*"},
    {"MissingOperand", {"check"}, "", 2, "", kCheckUsage},
    {"ExtraOperand", {"check", "F", "F"}, "", 2, "", kCheckUsage},
    {"UnknownOption", {"check", "-x", "F"}, "", 2, "", "flag provided but not defined: -x\n" + kCheckUsage},
    {"BadDuration", {"check", "-timeout", "soon", "F"}, "", 2, "",
     "invalid value \"soon\" for flag -timeout: parse error\n" + kCheckUsage},
    {"DurationAfterEquals", {"check", "--timeout=1m30s", "F"}, "", 0, "OK\n", ""},
    {"BadSwitchValue", {"put", "-p=maybe", "F", "a", "k"}, "", 2, "",
     "invalid boolean value \"maybe\" for -p: parse error\n*"},
    {"SwitchUsage", {"help", "put"}, "", 0,
     "Usage: vorp put [OPTIONS] FILE BUCKET... KEY\nStores standard input as a value.\nOptions:\n"
     "  -p\tcreate the buckets of the path that are missing\n  -timeout duration\n"
     "    \tDB file open timeout (default 1s)\n",
     ""},
    // changes
    {"Put", {"put", "F", "apps", "new"}, "v\x00"s, 0, "", "", {"get", "F", "apps", "new"}, "v\x00"s},
    {"PutReplaces", {"put", "F", "apps", "alice"}, "", 0, "", "", {"get", "F", "apps", "alice"}, ""},
    {"PutMissingBucket", {"put", "F", "a", "k"}, "v", 1, "", "vorp: F: no bucket a\n", {"ls", "F"}, "apps/\nlogs/\n"},
    {"PutMakesPath", {"put", "-p", "F", "a", "b", "k"}, "v", 0, "", "", {"get", "F", "a", "b", "k"}, "v"},
    {"PutOnBucket", {"put", "F", "apps", "cfg"}, "v", 1, "", "vorp: F: a bucket, not a pair: apps/cfg\n"},
    {"PutThroughPair", {"put", "F", "apps", "alice", "k"}, "v", 1, "",
     "vorp: F: a pair, not a bucket: apps/alice\n", {"get", "F", "apps", "alice"}, "admin"},
    {"PutMakesPathThroughPair", {"put", "-p", "F", "apps", "alice", "b", "k"}, "v", 1, "",
     "vorp: F: a pair, not a bucket: apps/alice\n", {"get", "F", "apps", "alice"}, "admin"},
    {"DeleteThroughPair", {"delete", "-r", "F", "apps", "alice", "k"}, "", 1, "",
     "vorp: F: a pair, not a bucket: apps/alice\n", {"get", "F", "apps", "alice"}, "admin"},
    {"LoadThroughPair", {"load", "F", "apps", "alice", "in"}, "{\"bucket\": []}", 1, "",
     "vorp: F: a pair, not a bucket: apps/alice (nothing loaded)\n", {"get", "F", "apps", "alice"}, "admin"},
    {"PutCreatesFile", {"put", "-p", "G", "a", "k"}, "v", 0, "", "", {"get", "G", "a", "k"}, "v"},
    {"DeletePair", {"delete", "F", "apps", "alice"}, "", 0, "", "", {"ls", "F", "apps", "cfg"}, "x\t1\n"},
    {"DeletePairGone", {"delete", "F", "apps", "alice"}, "", 0, "", "", {"get", "F", "apps", "alice"}, ""},
    {"DeleteBucketNeedsR", {"delete", "F", "apps", "cfg"}, "", 1, "",
     "vorp: F: a bucket (remove it with -r): apps/cfg\n", {"get", "F", "apps", "cfg", "x"}, "y"},
    {"DeleteBucket", {"delete", "-r", "F", "apps", "cfg"}, "", 0, "", "", {"ls", "F", "apps", "none"}, ""},
    {"DeleteTopBucket", {"delete", "-r", "F", "apps"}, "", 0, "", "", {"ls", "F"}, "logs/\n"},
    {"DeleteMissing", {"delete", "F", "apps", "zz"}, "", 1, "", "vorp: F: nothing to remove: apps/zz\n"},
    {"DeleteMissingFile", {"delete", "G", "a"}, "", 1, "", "vorp: G: No such file or directory\n"},
    {"Load", {"load", "F", "logs"}, "{\"bucket\": [{\"key\": \"k\", \"value\": {\"base64\": \"AAE=\"}}]}", 0, "", "",
     {"get", "F", "logs", "k"}, "\x00\x01"s},
    {"LoadMerges", {"load", "F", "apps"}, "{\"bucket\": [{\"key\": \"cfg\", \"bucket\": [{\"key\": \"z\", \"value\": \"\"}]}]}",
     0, "", "", {"ls", "F", "apps", "cfg"}, "x\t1\nz\t0\n"},
    {"LoadMakesPath", {"load", "F", "p", "q"}, "{\"bucket\": []}", 0, "", "", {"ls", "F", "p"}, "q/\n"},
    {"LoadEscapes", {"load", "F", "logs"},
     "{\"bucket\": [{\"key\": \"\\u00e9\\ud83d\\ude00\\n\", \"value\": \"\\\"\\\\\\/\\t\"}]}", 0, "", "",
     {"get", "F", "logs", "\xc3\xa9\xf0\x9f\x98\x80\n"}, "\"\\/\t"},
    {"LoadMalformed", {"load", "F", "logs"}, "{\"bucket\": [{\"key\": \"k\", \"value\": \"v\"},\n{\"key\": 1}]}", 1, "",
     "vorp: F: standard input: line 2: expected '\"' (nothing loaded)\n", {"ls", "F", "logs"}, ""},
    {"LoadPairAtTop", {"load", "F"}, "{\"bucket\": [{\"key\": \"k\", \"value\": \"v\"}]}", 1, "",
     "vorp: F: standard input: line 1: a pair at the top level, which holds only buckets (nothing loaded)\n"},
    {"LoadBadBase64", {"load", "F", "logs"}, "{\"bucket\": [{\"key\": {\"base64\": \"A\"}, \"value\": \"\"}]}", 1, "",
     "vorp: F: standard input: line 1: bad base64 (nothing loaded)\n"},
    {"LoadTrailingText", {"load", "F", "logs"}, "{\"bucket\": []} x", 1, "",
     "vorp: F: standard input: line 1: text after the end of the document (nothing loaded)\n"},
    {"LoadNotUtf8", {"load", "F", "logs"}, "{\"bucket\": [{\"key\": \"\xff\", \"value\": \"\"}]}", 1, "",
     "vorp: F: standard input: line 1: a string that is not UTF-8 (nothing loaded)\n"},
    {"LoadReplacesPair", {"load", "F", "apps"}, "{\"bucket\": [{\"key\": \"alice\", \"value\": \"x\"}]}", 0, "", "",
     {"get", "F", "apps", "alice"}, "x"},
    {"LoadNewFile", {"load", "G", "x"}, "{\"bucket\": [{\"key\": \"k\", \"value\": \"v\"}]}", 0, "", "",
     {"get", "G", "x", "k"}, "v"},
    {"LoadDuplicatePair", {"load", "F", "logs"}, "{\"bucket\": [{\"key\": \"k\", \"value\": \"1\"},\n{\"key\": \"k\", \"value\": \"2\"}]}",
     1, "", "vorp: F: standard input: line 2: duplicate key k in logs (nothing loaded)\n", {"ls", "F", "logs"}, ""},
    {"LoadDuplicateOutOfOrder", {"load", "F", "logs"},
     "{\"bucket\": [{\"key\": \"n\", \"bucket\": [{\"key\": \"b\", \"value\": \"\"}, {\"key\": \"a\", \"value\": \"\"}, "
     "{\"key\": \"b\", \"bucket\": []}]}]}",
     1, "", "vorp: F: standard input: line 1: duplicate key b in logs/n (nothing loaded)\n", {"ls", "F", "logs"}, ""},
    // apps held alice before: once it is replaced, twice it is refused.
    {"LoadDuplicateInFilledBucket", {"load", "F", "apps"},
     "{\"bucket\": [{\"key\": \"alice\", \"value\": \"x\"}, {\"key\": \"zz\", \"value\": \"\"}, "
     "{\"key\": \"alice\", \"value\": \"y\"}]}",
     1, "", "vorp: F: standard input: line 1: duplicate key alice in apps (nothing loaded)\n",
     {"get", "F", "apps", "alice"}, "admin"},
    {"LoadDuplicateAtTop", {"load", "F"},
     "{\"bucket\": [{\"key\": \"n\", \"bucket\": []}, {\"key\": \"n\", \"bucket\": []}]}", 1, "",
     "vorp: F: standard input: line 1: duplicate key n at the top level (nothing loaded)\n", {"ls", "F"}, "apps/\nlogs/\n"},
    {"LoadDuplicateShown", {"load", "F", "logs", "a/b"},
     "{\"bucket\": [{\"key\": {\"base64\": \"/g==\"}, \"value\": \"\"}, {\"key\": {\"base64\": \"/g==\"}, \"value\": \"\"}]}", 1,
     "", "vorp: F: standard input: line 1: duplicate key \"\\xfe\" in logs/\"a/b\" (nothing loaded)\n", {"ls", "F", "logs"}, ""},
    // the browser's export format
    {"LoadPlain", {"load", "-plain", "F", "logs"}, "{\"k\":\"v\",\"sub\":{\"a\":\"1\"},\"e\":{}}", 0, "", "",
     {"ls", "F", "logs"}, "e/\nk\t1\nsub/\n"},
    {"LoadPlainNested", {"load", "-plain", "F", "logs"}, "{ \"sub\" : { \"a\" : \"\\u00e9\\n\" } }\n", 0, "", "",
     {"get", "F", "logs", "sub", "a"}, "\xc3\xa9\n"},
    {"LoadPlainBucketsAtTop", {"load", "-plain", "F"}, "{\"n\":{\"k\":\"v\"}}", 0, "", "", {"ls", "F"},
     "apps/\nlogs/\nn/\n"},
    {"LoadPlainPairAtTop", {"load", "-plain", "F"}, "{\"n\":{},\"k\":\"v\"}", 1, "",
     "vorp: F: standard input: line 1: a pair at the top level, which holds only buckets (nothing loaded)\n",
     {"ls", "F"}, "apps/\nlogs/\n"},
    {"LoadPlainNotAStringOrObject", {"load", "-plain", "F", "logs"}, "{\"a\":\"1\",\n\"k\":1}", 1, "",
     "vorp: F: standard input: line 2: expected a string (a pair) or an object (a bucket) (nothing loaded)\n",
     {"ls", "F", "logs"}, ""},
    {"LoadPlainIsNoDump", {"load", "-plain", "F", "logs"}, "{\"bucket\": []}", 1, "",
     "vorp: F: standard input: line 1: expected a string (a pair) or an object (a bucket) (nothing loaded)\n"},
    {"LoadPlainDuplicate", {"load", "-plain", "F", "logs"}, "{\"s\":{\"k\":\"1\",\"k\":\"2\"}}", 1, "",
     "vorp: F: standard input: line 1: duplicate key k in logs/s (nothing loaded)\n", {"ls", "F", "logs"}, ""},
    {"LoadPlainCutShort", {"load", "-plain", "F", "logs"}, "{\"a\":\"1\",", 1, "",
     "vorp: F: standard input: line 1: unexpected end, expected '\"' (nothing loaded)\n", {"ls", "F", "logs"}, ""},
    {"LoadPlainTrailingText", {"load", "-plain", "F", "logs"}, "{} {}", 1, "",
     "vorp: F: standard input: line 1: text after the end of the document (nothing loaded)\n"},
    {"LoadPlainNewFile", {"load", "-plain", "G", "x"}, "{\"k\":\"v\"}", 0, "", "", {"get", "G", "x", "k"}, "v"},
    {"CompactRefusesExisting", {"compact", "F", "F"}, "", 1, "", "vorp: F: exists already; not overwritten\n",
     {"ls", "F"}, "apps/\nlogs/\n"},
    {"CompactMissingSource", {"compact", "G", "F"}, "", 1, "", "vorp: G: No such file or directory\n"},
};

class Commands : public ToolTest, public ::testing::WithParamInterface<Case> {};

std::vector<std::string> substitute(std::vector<std::string> args, const std::string& f, const std::string& g) {
  for (std::string& a : args) a = a == "F" ? f : a == "G" ? g : a;
  return args;
}

void expectText(const std::string& got, std::string want, const std::string& f, const std::string& g) {
  for (auto [from, to] : {std::pair{"vorp: F:", f}, std::pair{"vorp: G:", g}}) {
    if (want.rfind(from, 0) == 0) want = "vorp: " + to + ":" + want.substr(std::string(from).size());
  }
  if (!want.empty() && want.back() == '*') {
    want.pop_back();
    EXPECT_EQ(got.substr(0, want.size()), want);
  } else {
    EXPECT_EQ(got, want);
  }
}

TEST_P(Commands, Run) {
  const Case& c = GetParam();
  const std::string f = file("sample.vorp"), g = file("new.vorp");
  writeFile(f, sample());
  ToolResult r = vorp(substitute(c.args, f, g), c.in);
  EXPECT_EQ(r.status, c.status) << r.err;
  expectText(r.out, c.out, f, g);
  expectText(r.err, c.err, f, g);
  if (!c.then.empty()) {
    ToolResult t = vorp(substitute(c.then, f, g));
    EXPECT_EQ(t.out, c.thenOut) << t.err;
  }
  // Whatever ran, the file stays sound.
  EXPECT_EQ(vorp({"check", f}).out, "OK\n");
}

INSTANTIATE_TEST_SUITE_P(Table, Commands, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A name from outside reaches standard error quoted when it holds anything unprintable, so
// no name can write a control sequence there; an ordinary one stays as it is.
TEST_F(ToolTest, NamesInMessagesCarryNoControlBytes) {
  struct Case {
    std::string name, shown;
  } cases[] = {
      {"plain.vorp", "plain.vorp"},
      {"with space caf\xC3\xA9.vorp", "with space caf\xC3\xA9.vorp"},
      {"t\x1b]0;title\x07", "t\\x1b]0;title\\a"},
      {"two\nlines", "two\\nlines"},
      {"a\tb", "a\\tb"},
      {"bad\xFF", "bad\\xff"},
  };
  for (const Case& c : cases) {
    const bool quoted = c.name != c.shown;
    const std::string path = file(c.name), shown = quoted ? "\"" + file(c.shown) + "\"" : path;
    const std::string opened = vorp({"get", path, "a", "k"}).err;
    EXPECT_EQ(opened, "vorp: " + shown + ": No such file or directory\n");
    const std::string command = vorp({c.name}).err;  // then the usage text
    const std::string line = command.substr(0, command.find('\n') + 1);
    EXPECT_EQ(line, "vorp: no such command: " + (quoted ? "\"" + c.shown + "\"" : c.name) + "\n");
    for (const std::string& text : {opened, line})
      for (size_t i = 0; i + 1 < text.size(); i++) EXPECT_GE(uint8_t(text[i]), 0x20) << text;
  }
}

// Every name `ls` prints can be given back to the other commands: a quoted one as it is
// printed, a plain one as it is; a bucket name the same way.
TEST_F(ToolTest, NamesThatLsPrintsCanBeGivenBack) {
  const std::vector<std::string> keys = {
      "plain",        "caf\xC3\xA9",   "k\x01\x02",  "a\0b"s,          "\0"s,         "\"quoted\"", "\"",
      "\"\"",         "back\\slash", "\\x41",      "\xfe\xff",      "\xC3(",       " ",          "  lead",
      "tab\tand\nline", "a/b",         "\x1b[31m", "\xC2\x85" "c1", "\xEF\xBB\xBF", "x\"",
      "soft\xC2\xAD" "hyphen",
  };
  const std::string bucket = "b\x01\"/";
  Content c;
  for (size_t i = 0; i < keys.size(); i++) c.buckets[bucket].pairs[keys[i]] = std::to_string(i);
  c.buckets[bucket].buckets["sub\xff"].pairs["in"] = "deep";
  const std::string f = file("names.vorp");
  writeFile(f, c);

  const ToolResult top = vorp({"ls", f});
  ASSERT_EQ(top.status, 0) << top.err;
  ASSERT_EQ(top.out.back(), '\n');
  const std::string shownBucket = top.out.substr(0, top.out.size() - 2);  // less "/\n"
  EXPECT_EQ(shownBucket, "\"b\\x01\\\"/\"");
  // A plain name that begins with a double quote is given in the quoted form.
  EXPECT_EQ(vorp({"get", f, shownBucket, "\"\\\"quoted\\\"\""}).out, "5");
  EXPECT_EQ(vorp({"get", f, shownBucket, "\"\\\"\""}).out, "6");
  const ToolResult listed = vorp({"ls", f, shownBucket});
  ASSERT_EQ(listed.status, 0) << listed.err;
  // What ls shows is printable: no C1 control, soft hyphen or byte order mark as it is.
  for (const char* raw : {"\xC2\x85", "\xC2\xAD", "\xEF\xBB\xBF"})
    EXPECT_EQ(listed.out.find(raw), std::string::npos) << listed.out;
  std::istringstream lines(listed.out);
  std::set<std::string> values;
  std::string sub;
  for (std::string line; std::getline(lines, line);) {
    if (line.back() == '/') {
      sub = line.substr(0, line.size() - 1);
      continue;
    }
    const std::string shown = line.substr(0, line.rfind('\t'));
    const ToolResult got = vorp({"get", f, shownBucket, shown});
    EXPECT_EQ(got.status, 0) << shown << ": " << got.err;
    values.insert(got.out);
    // The same name reaches the pair through put and delete.
    EXPECT_EQ(vorp({"put", f, shownBucket, shown}, "new").status, 0) << shown;
    EXPECT_EQ(vorp({"get", f, shownBucket, shown}).out, "new") << shown;
  }
  EXPECT_EQ(values.size(), keys.size());
  EXPECT_EQ(sub, "\"sub\\xff\"");
  EXPECT_EQ(vorp({"get", f, shownBucket, sub, "in"}).out, "deep");
  EXPECT_EQ(vorp({"dump", f, shownBucket, sub}).out, "{\"bucket\": [\n  {\"key\": \"in\", \"value\": \"deep\"}\n]}\n");
  EXPECT_EQ(vorp({"load", f, shownBucket, sub}, "{\"bucket\": [{\"key\": \"two\", \"value\": \"2\"}]}").status, 0);
  EXPECT_EQ(vorp({"get", f, shownBucket, sub, "two"}).out, "2");
  EXPECT_EQ(vorp({"delete", "-r", f, shownBucket, sub}).status, 0);
  EXPECT_EQ(vorp({"delete", f, shownBucket, "\"k\\x01\\x02\""}).status, 0);
  EXPECT_EQ(contentOf(f).buckets[bucket].pairs.count("k\x01\x02"), 0u);

  // A name that begins with a double quote is always read in the quoted form: written as it
  // is, one that is not of that form is a usage error, and ls's form reaches it.
  for (const std::string& given : {"\"x"s, "\"a\"b\""s, "\"\\q\""s, "\""s}) {
    const ToolResult bad = vorp({"get", f, shownBucket, given});
    EXPECT_EQ(bad.status, 2) << given;
    EXPECT_EQ(bad.err.substr(0, bad.err.find('\n')), "vorp: not a quoted name as ls prints it: " + base::quoteIfUnprintable(given));
  }
  // compact takes file names, never read as quoted names.
  EXPECT_EQ(vorp({"compact", f, file("\"copy\"")}).status, 0);
}

// A file that cannot be a database says why: a directory is a directory, and a file shorter
// than the smallest database file gives its size and the least one needs, for readers and
// writers alike; nothing is written to it.
TEST_F(ToolTest, FilesThatAreNoDatabaseSayWhy) {
  const std::string sample = file("sample.vorp");
  writeFile(sample, Content{});
  std::string image;
  {
    std::ifstream in(sample, std::ios::binary);
    image.assign(std::istreambuf_iterator<char>(in), {});
  }
  const long page = sysconf(_SC_PAGESIZE);
  const std::string least = std::to_string(4 * page);
  ASSERT_GE(image.size(), size_t(4 * page));
  ASSERT_EQ(::mkdir(file("dir.vorp").c_str(), 0700), 0);
  const struct {
    std::string name, bytes;  // the file's content
  } shapes[] = {
      {"empty.vorp", ""},
      {"short.vorp", std::string(100, 'x')},
      {"page.vorp", image.substr(0, size_t(page))},
      {"cut.vorp", image.substr(0, size_t(3 * page))},  // meta pages and the free-page list
  };
  for (const auto& s : shapes) std::ofstream(file(s.name), std::ios::binary) << s.bytes;
  const std::vector<std::vector<std::string>> commands = {
      {"ls", "FILE"}, {"check", "FILE"}, {"du", "FILE"}, {"dump", "FILE"}, {"get", "FILE", "a", "k"},
      {"put", "-p", "FILE", "a", "k"}, {"delete", "FILE", "a"}, {"load", "FILE"}, {"compact", "FILE", "DST"},
  };
  auto run = [&](std::vector<std::string> args, const std::string& path) {
    for (std::string& a : args) a = a == "FILE" ? path : a == "DST" ? file("dst.vorp") : a;
    return vorp(args, "{\"bucket\": []}");
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    const ToolResult dir = run(args, file("dir.vorp"));
    EXPECT_EQ(dir.status, 1);
    EXPECT_EQ(dir.err, "vorp: " + file("dir.vorp") + ": Is a directory\n");
    for (const auto& s : shapes) {
      // An empty file is where a writer makes a new database, as it always has.
      if (s.bytes.empty() && (args[0] == "put" || args[0] == "delete" || args[0] == "load")) continue;
      SCOPED_TRACE(s.name);
      const ToolResult r = run(args, file(s.name));
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "vorp: " + file(s.name) + ": too short for a database file: " +
                           std::to_string(s.bytes.size()) + " bytes, at least " + least +
                           " needed\n");
      std::ifstream in(file(s.name), std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), s.bytes);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(file("dst.vorp")));
  // A file of the smallest size is a database.
  EXPECT_EQ(vorp({"ls", sample}).status, 0);
}

// Bytes of a pipe not yet read by the other end.
int unread(int fd) {
  int n = 0;
  return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

// The real program loads from a pipe into a file that is truncated under it: once it has
// taken in the first part (so the file is open and mapped), the file loses all but its two
// meta pages, and the rest names a bucket whose pages are gone.
TEST_F(ToolTest, FileTruncatedWhileOpenStopsWithTheMessage) {
  const std::string f = file("big.vorp"), err = file("err");
  Content c;
  for (int i = 0; i < 3000; i++)
    c.buckets["big"].pairs["key" + std::to_string(i)] = std::string(200, 'v');
  writeFile(f, c);
  int in[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> args{VORP_PROGRAM, "load", f};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  ::close(in[0]);
  const std::string head = "{\"bucket\": [", rest = "{\"key\": \"big\", \"bucket\": []}]}";
  ASSERT_EQ(::write(in[1], head.data(), head.size()), ssize_t(head.size()));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (unread(in[1]) > 0 && std::chrono::steady_clock::now() < deadline) usleep(1000);
  ASSERT_EQ(unread(in[1]), 0);
  ASSERT_EQ(::truncate(f.c_str(), 8192), 0);
  ASSERT_EQ(::write(in[1], rest.data(), rest.size()), ssize_t(rest.size()));
  ::close(in[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), vorp::kFatalExitStatus);
  std::stringstream text;
  text << std::ifstream(err).rdbuf();
  EXPECT_EQ(text.str(), "vorp: " + f + " was truncated or changed by another process while open\n");
}

// A SIGBUS outside the maps of open files is not taken for a truncated one: the process
// ends as it would without the handler.
TEST(MapFaults, OtherFaultsEndAsBefore) {
  auto faultOutsideTheMaps = [] {
    vorp::stopOnMapFaults(nullptr, "vorp: ");
    FILE* f = std::tmpfile();
    const long page = sysconf(_SC_PAGESIZE);
    const auto* p = static_cast<volatile const char*>(
        mmap(nullptr, size_t(page), PROT_READ, MAP_SHARED, fileno(f), 0));
    (void)p[0];  // the file is empty
    std::exit(0);
  };
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's own handler, which was there before, reports it.
  EXPECT_EXIT(
      faultOutsideTheMaps(),
      [](int s) { return WIFEXITED(s) && WEXITSTATUS(s) != 0 && WEXITSTATUS(s) != 70; }, "BUS");
#else
  EXPECT_EXIT(faultOutsideTheMaps(), ::testing::KilledBySignal(SIGBUS), "");
#endif
}

}  // namespace
}  // namespace vorptool_test
