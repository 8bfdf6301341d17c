/*
 * Flushes a descriptor's data through Sys and turns a nonzero result into an Error made from
 * errno.
 */
#include "datasync.h"

#include <cerrno>

#include "vorp/sys.h"

namespace vorp {

Error fdatasync(Sys& sys, int fd) {
  if (sys.fdatasync(fd) != 0) return sysError(errno);
  return Error();
}

}  // namespace vorp
