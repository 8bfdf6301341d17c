/*
 * Builds and compares errors, each a handle on a shared immutable record, with a null handle
 * meaning success. make and sysError create a record that has no cause, while wrapError puts a new
 * record in front of an existing one. is() walks that chain by address first and compares kinds
 * only afterwards.
 */
#include "vorp/errors.h"

#include <cstring>

namespace vorp {

struct Error::Impl {
  ErrorKind kind;
  int errnum;
  std::string message;
  // The value this one wraps, null if none; kept alive so its address stays a unique identity.
  std::shared_ptr<const Impl> cause;
};

namespace {

// Relies on the enumerators' order: the kinds strictly between none and system count as fixed.
bool isFixedKind(ErrorKind k) { return k > ErrorKind::none && k < ErrorKind::system; }

}  // namespace

Error Error::make(std::string message) { return make(ErrorKind::other, std::move(message)); }

Error Error::make(ErrorKind kind, std::string message) {
  if (kind == ErrorKind::none) kind = ErrorKind::other;  // an error is never of success's kind
  return Error(std::make_shared<const Impl>(Impl{kind, 0, std::move(message), nullptr}));
}

const std::string& Error::message() const {
  static const std::string empty;
  // The result is a reference, so success needs a string that outlives the call.
  return impl_ ? impl_->message : empty;
}

ErrorKind Error::kind() const { return impl_ ? impl_->kind : ErrorKind::none; }

int Error::errnum() const { return impl_ ? impl_->errnum : 0; }

bool Error::is(const Error& target) const {
  // A success target matches only success.
  if (!target) return !*this;
  // Errors are immutable and each wraps an older one, so the chain ends.
  for (const Impl* p = impl_.get(); p; p = p->cause.get()) {
    if (p == target.impl_.get()) return true;
  }
  // Two errors made separately still match when they share a fixed kind. System errors match by
  // identity alone, so two of them with the same errnum are different.
  return isFixedKind(target.kind()) && kind() == target.kind();
}

Error sysError(int errnum) {
  return Error(std::make_shared<const Error::Impl>(
      Error::Impl{ErrorKind::system, errnum, std::strerror(errnum), nullptr}));
}

Error wrapError(const std::string& prefix, const Error& cause) {
  // Wrapping success still gives an error: its kind is other and the prefix is its whole message.
  if (!cause) return Error::make(prefix);
  const auto& c = *cause.impl_;
  // Kind and errnum are copied outward, so kind() and errnum() answer from the outermost record
  // without walking the chain. Sharing the cause's record, not copying it, is what lets is() find
  // the original by address.
  return Error(std::make_shared<const Error::Impl>(
      Error::Impl{c.kind, c.errnum, prefix + c.message, cause.impl_}));
}

const Error ErrDatabaseNotOpen = Error::make(ErrorKind::databaseNotOpen, "database not open");
const Error ErrInvalid = Error::make(ErrorKind::invalid, "invalid database");
const Error ErrVersionMismatch = Error::make(ErrorKind::versionMismatch, "version mismatch");
const Error ErrChecksum = Error::make(ErrorKind::checksum, "checksum error");
const Error ErrTimeout = Error::make(ErrorKind::timeout, "timeout");
const Error ErrTxNotWritable = Error::make(ErrorKind::txNotWritable, "tx not writable");
const Error ErrTxClosed = Error::make(ErrorKind::txClosed, "tx closed");
const Error ErrDatabaseReadOnly = Error::make(ErrorKind::readOnly, "database is in read-only mode");
const Error ErrBucketNotFound = Error::make(ErrorKind::bucketNotFound, "bucket not found");
const Error ErrBucketExists = Error::make(ErrorKind::bucketExists, "bucket already exists");
const Error ErrBucketNameRequired =
    Error::make(ErrorKind::bucketNameRequired, "bucket name required");
const Error ErrKeyRequired = Error::make(ErrorKind::keyRequired, "key required");
const Error ErrKeyTooLarge = Error::make(ErrorKind::keyTooLarge, "key too large");
const Error ErrValueTooLarge = Error::make(ErrorKind::valueTooLarge, "value too large");
const Error ErrIncompatibleValue = Error::make(ErrorKind::incompatibleValue, "incompatible value");

}  // namespace vorp
