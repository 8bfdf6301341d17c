/*
 * Detects repeated or out-of-file bucket roots during a walk, and bucket values too short to open.
 * Each successful enter is paired with a leave once that bucket is done.
 */
#include "nesting.h"

#include "page.h"
#include "tx.h"

namespace vorp {

Error NestedRoots::enter(const TxImpl& tx, pgid root) {
  if (root == 0) return Error();
  const std::string page = "page " + std::to_string(root) + ": ";
  // Tested before seen_, which also holds every root on the path; the other order would report a
  // cycle as multiple references.
  if (path_.count(root))
    return Error::make(ErrorKind::corruption, page + "bucket nested inside itself");
  if (seen_.count(root)) return Error::make(ErrorKind::corruption, page + "multiple references");
  if (!tx.pageIfInFile(root))
    return Error::make(ErrorKind::corruption, page + "beyond the end of the file");
  path_.insert(root);
  seen_.insert(root);
  return Error();
}

// The root stays in seen_, so a later second reference is still caught.
void NestedRoots::leave(pgid root) { path_.erase(root); }

std::string bucketValueProblem(Bytes value, pgid leaf) {
  // The size test comes first so that decode never reads past a short value. An inline bucket must
  // also have room for a page header.
  const bool inlined = value.size() >= bucketHeaderSize && BucketHeader::decode(value.data()).root == 0;
  if (value.size() >= bucketHeaderSize + (inlined ? pageHeaderSize : 0)) return "";
  return "page " + std::to_string(leaf) + ": bucket value of " + std::to_string(value.size()) + " bytes is too short";
}

}  // namespace vorp
