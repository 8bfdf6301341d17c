// Export of values and JSON into files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "model/write_file.h"

#include "tests/model/fixture.h"

namespace model_test {
namespace {

// GoogleTest builds a new fixture object for each test, so every test starts with its own
// directory and these same four top-level buckets. A test may therefore add pairs or files without
// disturbing the next one.
class ModelExport : public TempDB {
 protected:
  void SetUp() override {
    TempDB::SetUp();
    // Between them the buckets hold nested, empty and bucket-only cases, an empty value, and bytes
    // that text handling could spoil. The value of bin is built with its length, since a plain C
    // string would end at its leading zero byte.
    fill({
        {"top", {{"b", {{"e", {}, {}}}, {{"x", "y"}}}}, {{"a", "1"}, {"c", "3"}}},
        {"empty", {}, {}},
        {"holder", {{"e", {}, {}}}, {}},
        {"raw",
         {},
         {{"k", "v"}, {"none", ""}, {"bin", std::string("\x00\xff\n", 3)}, {"q\"k", "x\",\"admin\":\"1"}}},
    });
  }
  std::string out(const std::string& name) const { return dir_ + "/" + name; }
};

TEST_F(ModelExport, JsonOfBucketsAndPairs) {
  struct Case {
    Path path;
    const char* json;
  };
  // Pairs and sub-buckets share one key order: fill stores the pairs a and c of top before it
  // creates b, yet b's object stands between them. A path that ends at a pair gives an object with
  // that one member.
  const Case cases[] = {
      {{"top"}, R"({"a":"1","b":{"e":{},"x":"y"},"c":"3"})"},
      {{"top", "b"}, R"({"e":{},"x":"y"})"},
      {{"top", "b", "e"}, "{}"},
      {{"top", "a"}, R"({"a":"1"})"},
      {{"raw", "none"}, R"({"none":""})"},
      {{"empty"}, "{}"},
      {{"holder"}, R"({"e":{}})"},
      {{"top", "b", "missing"}, R"({"e":{},"x":"y"})"},  // a missing key gives its bucket
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joinPath(c.path));
    ASSERT_TRUE(session().exportJSON(c.path, out("j")).ok());
    EXPECT_EQ(readFile(out("j")), c.json);
  }
}

TEST_F(ModelExport, JsonEscapesWhatWouldBreakTheText) {
  ASSERT_TRUE(session().exportJSON({"raw", "q\"k"}, out("j")).ok());
  // The crafted value stays one string; it does not add a key of its own.
  EXPECT_EQ(readFile(out("j")), R"({"q\"k":"x\",\"admin\":\"1"})");

  const std::string controls("\"\\/\b\f\n\r\t\x01\x1f\x7f\xc3\xa9\xff", 14);
  ASSERT_TRUE(session().insertPair({"empty"}, "c", controls).ok());
  ASSERT_TRUE(session().exportJSON({"empty"}, out("j")).ok());
  // The byte that is not UTF-8 is written as U+FFFD.
  EXPECT_EQ(readFile(out("j")),
            "{\"c\":\"\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\xc3\xa9\xef\xbf\xbd\"}");
}

TEST_F(ModelExport, ValueIsRawBytesAndOneLineFeed) {
  struct Case {
    Path path;
    std::string text;
  };
  // The line feed is added whatever the value ends with: the empty value becomes one byte, and the
  // three bytes of bin, which already end in a line feed, become four.
  const Case cases[] = {
      {{"raw", "k"}, "v\n"},
      {{"raw", "none"}, "\n"},
      {{"raw", "bin"}, std::string("\x00\xff\n\n", 4)},
      {{"raw", "q\"k"}, "x\",\"admin\":\"1\n"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(session().exportValue(c.path, out("v")).ok());
    EXPECT_EQ(readFile(out("v")), c.text);
  }
}

TEST_F(ModelExport, FilesAreCreatedOrReplaced) {
  { std::ofstream(out("old")) << "a much longer earlier content\n"; }
  ASSERT_TRUE(session().exportValue({"raw", "k"}, out("old")).ok());
  EXPECT_EQ(readFile(out("old")), "v\n");
  ASSERT_TRUE(session().exportJSON({"top", "a"}, out("other")).ok());
  EXPECT_EQ(readFile(out("old")), "v\n");
  EXPECT_EQ(readFile(out("other")), R"({"a":"1"})");

  // The mask is cleared so that the mode seen is the mode asked for; under a mask of 022, for
  // instance, a request for 0660 would show as 0640. It belongs to the whole process, so it is put
  // back right after the export.
  mode_t old = umask(0);
  ASSERT_TRUE(session().exportJSON({"empty"}, out("mode")).ok());
  umask(old);
  struct stat st;
  ASSERT_EQ(stat(out("mode").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
}

TEST_F(ModelExport, FailuresWriteNoFile) {
  struct Case {
    std::function<vorp::Error(const std::string&)> op;
    const char* err;
  };
  // An unknown first name is an invalid bucket; a break further down, or a path that leads
  // exportValue to a bucket, is an invalid path quoted in full. exportJSON accepts a missing last
  // name below an existing bucket, so top/b/missing exports b, but top/zz/c fails because zz lies
  // in the middle. Both exports report under the exportValue prefix.
  const Case cases[] = {
      {[this](auto& f) { return session().exportValue({"zz", "k"}, f); }, "exportValue: Invalid Bucket"},
      {[this](auto& f) { return session().exportJSON({"zz"}, f); }, "exportValue: Invalid Bucket"},
      {[this](auto& f) { return session().exportJSON({"top", "zz", "c"}, f); }, "exportValue: Invalid Path: top/zz/c"},
      {[this](auto& f) { return session().exportValue({"top", "b", "zz", "k"}, f); }, "exportValue: Invalid Path: top/b/zz/k"},
      {[this](auto& f) { return session().exportValue({"top"}, f); }, "exportValue: Invalid Path: top"},
      {[this](auto& f) { return session().exportValue({}, f); }, "exportValue: Invalid Path: "},
      {[this](auto& f) { return session().exportJSON({}, f); }, "exportValue: Invalid Path: "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.op(out("f")).message(), c.err);
    EXPECT_FALSE(std::filesystem::exists(out("f")));
  }
}

TEST_F(ModelExport, SystemErrorsAreReported) {
  const std::string missing = out("no/such/dir/f");
  EXPECT_EQ(session().exportJSON({"top"}, missing).message(), "open " + missing + ": " + std::strerror(ENOENT));
  EXPECT_EQ(session().exportValue({"raw", "k"}, missing).message(), "open " + missing + ": " + std::strerror(ENOENT));
  EXPECT_FALSE(std::filesystem::exists(out("no")));
  // A write that fails is not reported as done.
  EXPECT_EQ(writeToFile("/dev/full", "x").message(), std::string("write /dev/full: ") + std::strerror(ENOSPC));
}

TEST_F(ModelExport, NeverOverwritesTheOpenDatabase) {
  const auto before = std::filesystem::file_size(path_);
  // Also when the name reaches the file by another way (a link).
  std::filesystem::create_hard_link(path_, out("alias"));
  for (const std::string& target : {path_, out("alias")}) {
    SCOPED_TRACE(target);
    // The message repeats the name the caller gave, so through the link it says alias and not the
    // database's own path.
    EXPECT_EQ(session().exportValue({"raw", "k"}, target).message(), "open " + target + ": is an open database file");
    EXPECT_EQ(session().exportJSON({"top"}, target).message(), "open " + target + ": is an open database file");
  }
  EXPECT_EQ(std::filesystem::file_size(path_), before);
  ASSERT_TRUE(session().exportValue({"raw", "k"}, out("v")).ok());  // the data is still there
  EXPECT_EQ(readFile(out("v")), "v\n");
}

TEST_F(ModelExport, NeverReplacesAnotherOpenDatabase) {
  // A second database the process holds open, reached by its name, a hard link and a
  // symbolic link.
  const std::string other = out("other.vorp");
  auto [second, err] = vorp::DB::Open(other, 0600);
  ASSERT_FALSE(err) << err.message();
  ASSERT_FALSE(second->Update([](vorp::Tx& tx) { return tx.CreateBucket(vorp::Bytes::of("kept")).second; }));
  const std::string bytes = readFile(other);
  std::filesystem::create_hard_link(other, out("hard"));
  std::filesystem::create_symlink(other, out("soft"));
  // The session was built on the fixture's own handle, so the second database has to be made known
  // to it. It is registered by file identity, not by name, which is why this one entry has to
  // cover all three targets.
  session().guardFiles({fileIdOf(other)});
  for (const std::string& target : {other, out("hard"), out("soft")}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(session().exportValue({"raw", "k"}, target).message(), "open " + target + ": is an open database file");
    EXPECT_EQ(session().exportJSON({"top"}, target).message(), "open " + target + ": is an open database file");
  }
  EXPECT_EQ(readFile(other), bytes);
  // Had an export replaced the link with a regular file, the database bytes would still match;
  // this check covers that case.
  EXPECT_TRUE(std::filesystem::is_symlink(out("soft")));
  ASSERT_FALSE(second->Close());
}

// Fails every write or flush of the files it opens, the way a full disk does.
class FullDisk : public FileCalls {
 public:
  enum class Stage { write, sync };
  explicit FullDisk(Stage stage) : stage_(stage) {}
  // The first call for more than one byte makes a real short write of half, and every call after
  // it fails. A buffer of 100000 bytes thus puts 50000 in the file before the error, so the caller
  // has a partial file to remove. In the sync stage all writes go through.
  ssize_t write(int fd, const void* buf, size_t n) override {
    if (stage_ != Stage::write) return FileCalls::write(fd, buf, n);
    // Some bytes fit, then the disk is full.
    if (!wrote_ && n > 1) {
      wrote_ = true;
      return FileCalls::write(fd, buf, n / 2);
    }
    errno = ENOSPC;
    return -1;
  }
  int fsync(int fd) override {
    if (stage_ != Stage::sync) return FileCalls::fsync(fd);
    errno = EIO;
    return -1;
  }

 private:
  Stage stage_;
  // Kept for the life of the object, not per file: once it is set, the next file written through
  // the same object fails at its first write.
  bool wrote_ = false;
};

std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

TEST_F(ModelExport, AFailedWriteLeavesTheOldFileAsItWas) {
  struct Case {
    FullDisk::Stage stage;
    const char* op;
    int err;
  } cases[] = {{FullDisk::Stage::write, "write", ENOSPC}, {FullDisk::Stage::sync, "sync", EIO}};
  const std::string target = out("previous.json");
  { std::ofstream(target) << "the user's previous file"; }
  const std::set<std::string> before = namesIn(dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    FullDisk sys(c.stage);
    EXPECT_EQ(writeToFile(target, std::string(100000, 'x'), {}, sys).message(),
              std::string(c.op) + " " + target + ": " + std::strerror(c.err));
    EXPECT_EQ(readFile(target), "the user's previous file");
    EXPECT_EQ(namesIn(dir_), before);  // the half-written new file is gone
    // A new file is not left behind either.
    EXPECT_FALSE(writeToFile(out("new.json"), "{}", {}, sys).ok());
    EXPECT_FALSE(std::filesystem::exists(out("new.json")));
  }
}

TEST_F(ModelExport, StreamedTextIsWrittenAsItComesAndAFailureKeepsTheOldFile) {
  const std::string target = out("previous.json");
  { std::ofstream(target) << "the user's previous file"; }
  const std::set<std::string> before = namesIn(dir_);
  const std::string piece(100000, 'p');
  // Each piece is in the new file as soon as the sink has taken it; the target changes only
  // at the end.
  std::vector<uintmax_t> sizes;
  ASSERT_TRUE(writeFileFrom(target, [&](const TextSink& sink) -> vorp::Error {
                for (int i = 0; i < 3; ++i) {
                  if (vorp::Error e = sink(piece)) return e;
                  // The new file is whichever name was not there before. Its size is read straight
                  // after the sink returns, so text held back in a buffer would give a smaller
                  // number.
                  for (const std::string& n : namesIn(dir_))
                    if (!before.count(n)) sizes.push_back(std::filesystem::file_size(out(n)));
                  EXPECT_EQ(readFile(target), "the user's previous file");
                }
                return vorp::Error();
              }).ok());
  EXPECT_EQ(sizes, (std::vector<uintmax_t>{100000, 200000, 300000}));
  EXPECT_EQ(readFile(target), piece + piece + piece);

  { std::ofstream(target) << "the user's previous file"; }
  struct Case {
    const char* what;
    std::function<vorp::Error(const std::string&)> write;
    std::string err;
  };
  FullDisk full(FullDisk::Stage::write);
  int tries = 0;
  const Case cases[] = {
      // A write that fails stops the maker: it is not asked for more.
      {"full disk",
       [&](const std::string& fn) {
         return writeFileFrom(
             fn,
             [&](const TextSink& sink) -> vorp::Error {
               for (tries = 0; tries < 10; ++tries)
                 if (vorp::Error e = sink(piece)) return e;
               return vorp::Error();
             },
             {}, full);
       },
       "write " + target + ": " + std::strerror(ENOSPC)},
      // The maker's own failure, after some text.
      {"maker fails",
       [&](const std::string& fn) {
         // 100000 bytes are already written when this maker fails, so the new file must be removed
         // though no system call went wrong. The error comes back as the maker made it, without an
         // operation or file name in front.
         return writeFileFrom(fn, [&](const TextSink& sink) -> vorp::Error {
           if (vorp::Error e = sink(piece)) return e;
           return vorp::Error::make("walk failed");
         });
       },
       "walk failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.write(target).message(), c.err);
    EXPECT_EQ(readFile(target), "the user's previous file");
    EXPECT_EQ(namesIn(dir_), before);
  }
  // The loop returns before its increment, so 0 means that the first sink call already failed.
  EXPECT_EQ(tries, 0);  // half the first piece fit, then the disk was full
}

TEST_F(ModelExport, AReplacedFileKeepsItsPermissionsAndLinks) {
  const std::string target = out("shared.json");
  { std::ofstream(target) << "old"; }
  // 0604 differs from the 0660 a new file gets, so a target replaced without carrying its mode
  // over would be noticed.
  ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
  ASSERT_TRUE(session().exportJSON({"top", "a"}, target).ok());
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
  EXPECT_EQ(readFile(target), R"({"a":"1"})");

  // A symbolic link stays a link; the file it points at gets the export.
  std::filesystem::create_symlink(target, out("link.json"));
  ASSERT_TRUE(session().exportValue({"raw", "k"}, out("link.json")).ok());
  EXPECT_TRUE(std::filesystem::is_symlink(out("link.json")));
  EXPECT_EQ(readFile(target), "v\n");
}

// The JSON leaves out what the tree leaves out: a sub-bucket whose name finds a pair.
using ModelExportDamaged = TempDB;

TEST_F(ModelExportDamaged, ABucketThatCannotBeOpenedByItsNameIsLeftOut) {
  // Afterwards top holds the pair dupA, a bucket stored as dupA, and the pair z. Looking up dupA
  // finds the pair, so the bucket and its inner pair can't be reached by name.
  fillWithABucketNamedLikeAPair();
  const std::string out = dir_ + "/j";
  ASSERT_TRUE(session().exportJSON({"top"}, out).ok());
  EXPECT_EQ(readFile(out), R"({"dupA":"v","z":"2"})");
}

}  // namespace
}  // namespace model_test
