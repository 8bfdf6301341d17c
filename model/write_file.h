// Writing an export's text into the file the user names without ever losing what was there:
// the text goes to a new file beside the target, which replaces the target only once it is
// completely written and flushed. The text may be made as it is written, piece by piece. Files the process must keep (its open databases) are
// recognised by identity, whatever name reaches them.
#pragma once

#include <sys/types.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/text_sink.h"
#include "vorp/errors.h"

// The identity of a file (device and inode), whatever name reaches it.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};
// The file a name stands for now; zeros when there is none.
FileId fileIdOf(const std::string& path);

// The calls that create, fill and flush the new file; tests substitute ones that fail the
// way a full disk does. POSIX conventions: -1 with errno set on failure.
class FileCalls {
 public:
  virtual ~FileCalls() = default;
  virtual int open(const char* path, int flags, mode_t mode);
  virtual ssize_t write(int fd, const void* buf, size_t n);
  virtual int fsync(int fd);
  virtual int close(int fd);
  static FileCalls& real();
};

// Makes s the content of the file fn. A regular file (or a new one) is replaced by a new
// file written beside it, flushed, then renamed over it: a failure leaves fn as it was and
// removes the new file. A new file gets the permission bits 0660 (less the umask), a replaced
// one keeps its own; a symbolic link stays and its target is replaced. Anything else (a
// device, a pipe) is written in place. A file in guarded is refused ("open <fn>: is an open
// database file"); other failures give the step, the name and the system's reason
// ("write <fn>: No space left on device").
vorp::Error writeToFile(const std::string& fn, std::string_view s, std::span<const FileId> guarded = {},
                        FileCalls& calls = FileCalls::real());

// Makes the text that make hands to its sink, piece by piece, the content of the file fn, as
// writeToFile does (the same file handling, guards and messages): each piece is written at
// once, so the text is never held whole. An error of make (or a failed write, which the sink
// returns to make) leaves fn as it was.
using TextMaker = std::function<vorp::Error(const TextSink& sink)>;
vorp::Error writeFileFrom(const std::string& fn, const TextMaker& make, std::span<const FileId> guarded = {},
                          FileCalls& calls = FileCalls::real());

// writeFileFrom's steps, for text made a piece at a time between other work (an export run
// as a job): the new file is made at once, takes the pieces, and replaces fn at finish; one
// dropped unfinished is removed, fn as it was. The first failure stays: the pieces after it
// are not written and finish returns it.
class FileWriting {
 public:
  FileWriting(const std::string& fn, std::span<const FileId> guarded = {},
              FileCalls& calls = FileCalls::real());
  ~FileWriting();
  FileWriting(const FileWriting&) = delete;
  FileWriting& operator=(const FileWriting&) = delete;

  const vorp::Error& error() const { return err_; }
  vorp::Error put(std::string_view piece);
  vorp::Error finish();

 private:
  // The name the messages give: the file itself when it is written in place.
  const std::string& shownName() const;

  FileCalls& calls_;
  std::string fn_, target_;
  std::vector<FileId> guarded_;
  std::string temp_;      // the new file, until it is renamed into place
  bool inPlace_ = false;  // not a regular file: written as it is
  bool regular_ = true;   // flushed at the end
  int fd_ = -1;
  vorp::Error err_;
};
