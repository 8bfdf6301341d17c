// The read-only map of a file: its bytes where the file lies, none for an empty file or a
// failed map, and one owner at a time.
#include "base/mapped_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>

namespace {

class MappedFileTest : public testing::Test {
 protected:
  // A descriptor on a new file holding bytes.
  int fileWith(const std::string& bytes) {
    path_ = testing::TempDir() + "mapped_file_" + std::to_string(::getpid());
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    fd_ = fd;
    return fd;
  }
  void TearDown() override {
    if (fd_ >= 0) ::close(fd_);
    ::unlink(path_.c_str());
  }

 private:
  std::string path_;
  int fd_ = -1;
};

TEST_F(MappedFileTest, MapsTheFilesBytesAndMovesThemToOneOwner) {
  const std::string bytes(100000, 'm');
  base::MappedFile m;
  ASSERT_TRUE(m.map(fileWith(bytes), bytes.size()));
  EXPECT_TRUE(m.view() == bytes);
  base::MappedFile taken = std::move(m);
  EXPECT_TRUE(taken.view() == bytes);
  EXPECT_EQ(m.size(), 0u);  // a moved-from map is empty
  taken.reset();
  EXPECT_TRUE(taken.view().empty());
}

TEST_F(MappedFileTest, AnEmptyFileHasNoBytesAndAFailedMapSaysWhy) {
  base::MappedFile m;
  EXPECT_TRUE(m.map(fileWith(""), 0));
  EXPECT_TRUE(m.view().empty());
  errno = 0;
  EXPECT_FALSE(m.map(-1, 10));
  EXPECT_EQ(errno, EBADF);
  EXPECT_TRUE(m.view().empty());
}

}  // namespace
