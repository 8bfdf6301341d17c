// A file that appears at its path only once it is complete. It is written under a
// temporary name beside it, "NAME.tmp-XXXXXX" in the same folder, flushed, and renamed into
// place without replacing a file that exists by then; the folder is flushed after. A
// writer holds an exclusive lock on its temporary file while it writes (compact on its own
// descriptor, load through the engine's writer lock), so one found unlocked was left by a
// run that was killed: the next run for the same path removes it.
#pragma once

#include <string>

#include "vorp/vorp.h"

namespace vorp {
class Sys;
}

namespace vorptool {

// The path exists (found up front, or created by someone else while the file was written).
extern const vorp::Error ErrExists;  // "exists already; not overwritten"

class NewFile {
 public:
  NewFile(std::string path, vorp::Sys& sys) : path_(std::move(path)), sys_(sys) {}
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  // Removes the temporary file unless it was placed.
  ~NewFile();

  // ErrExists when the path exists. Else removes what killed runs left for the path and
  // creates the temporary file (mode 0600), open for writing and locked.
  vorp::Error create();
  int fd() const { return fd_; }
  const std::string& temporary() const { return temp_; }
  // Closes the descriptor, and with it the lock, for a writer that opens the file by name
  // and locks it itself.
  void release();
  // Flushes and closes the descriptor if still open, renames the file into place (ErrExists
  // if the path exists by now) and flushes the folder.
  vorp::Error place();

 private:
  void removeLeftovers() const;

  std::string path_;
  vorp::Sys& sys_;
  std::string temp_;
  int fd_ = -1;
  bool placed_ = false;
};

}  // namespace vorptool
