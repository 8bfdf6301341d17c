#include "vorp/errors.h"

#include <cstring>

namespace vorp {

Error Error::make(std::string message) {
  return Error(std::make_shared<const std::string>(std::move(message)));
}

const std::string& Error::message() const {
  static const std::string empty;
  return impl_ ? *impl_ : empty;
}

Error sysError(int errnum) { return Error::make(std::strerror(errnum)); }

Error wrapError(const std::string& prefix, const Error& cause) { return Error::make(prefix + cause.message()); }

const Error ErrDatabaseNotOpen = Error::make("database not open");
const Error ErrInvalid = Error::make("invalid database");
const Error ErrVersionMismatch = Error::make("version mismatch");
const Error ErrChecksum = Error::make("checksum error");
const Error ErrTimeout = Error::make("timeout");
const Error ErrTxNotWritable = Error::make("tx not writable");
const Error ErrTxClosed = Error::make("tx closed");
const Error ErrDatabaseReadOnly = Error::make("database is in read-only mode");
const Error ErrBucketNotFound = Error::make("bucket not found");
const Error ErrBucketExists = Error::make("bucket already exists");
const Error ErrBucketNameRequired = Error::make("bucket name required");
const Error ErrKeyRequired = Error::make("key required");
const Error ErrKeyTooLarge = Error::make("key too large");
const Error ErrValueTooLarge = Error::make("value too large");
const Error ErrIncompatibleValue = Error::make("incompatible value");

}  // namespace vorp
