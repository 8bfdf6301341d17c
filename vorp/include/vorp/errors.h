// Error values: a message, a kind and an identity. A default-constructed Error means success.
// [[nodiscard]]: every call that returns one must be read, or discarded with (void) and a
// reason.
//
// - The message is what a user reads; wrapping with context prefixes it and changes nothing
//   else in it.
// - The kind says what went wrong: one of the engine's fixed errors, a system error (with its
//   errno), a damaged file, something not found, a bad argument, or other. Wrapping keeps the
//   kind and the errno, so callers decide by kind() / errnum() / is(), never by the text.
// - operator== is identity: two errors are equal only when they are the same value (copies of
//   one made by make, sysError or wrapError), never because their texts or kinds match.
//   is() is the wider test most callers want.
#pragma once

#include <memory>
#include <string>

namespace vorp {

enum class ErrorKind {
  none,  // success: the kind of a default-constructed Error
  // One per fixed error below; an error of such a kind is(that fixed error).
  databaseNotOpen,
  invalid,
  versionMismatch,
  checksum,
  timeout,
  txNotWritable,
  txClosed,
  readOnly,
  bucketNotFound,
  bucketExists,
  bucketNameRequired,
  keyRequired,
  keyTooLarge,
  valueTooLarge,
  incompatibleValue,
  // Open-ended kinds: many distinct errors share each.
  system,           // the operating system refused; errnum() says why
  corruption,       // the file's content breaks the format (a damaged or foreign file)
  notFound,         // a named thing is not there
  invalidArgument,  // the caller asked for something that cannot be done as asked
  other,
};

class [[nodiscard]] Error {
 public:
  Error() = default;

  // A new error with an identity of its own, of kind other.
  static Error make(std::string message);
  // A new error with an identity of its own and the given kind (not none).
  static Error make(ErrorKind kind, std::string message);

  // True when this is an error (not success).
  explicit operator bool() const { return impl_ != nullptr; }
  bool ok() const { return impl_ == nullptr; }

  // The message; empty for success.
  const std::string& message() const;
  // The kind; none for success.
  ErrorKind kind() const;
  // The errno of a system error (also once wrapped); 0 for every other kind.
  int errnum() const;

  // True when this is target or was made from it by wrapError (at any depth), or when target
  // is one of the engine's fixed errors and this has its kind. Only success is(Error()).
  bool is(const Error& target) const;

  // Identity comparison.
  friend bool operator==(const Error& a, const Error& b) { return a.impl_ == b.impl_; }

 private:
  struct Impl;
  explicit Error(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

  std::shared_ptr<const Impl> impl_;

  friend Error sysError(int errnum);
  friend Error wrapError(const std::string& prefix, const Error& cause);
};

// A new system error: the operating system's message for errnum, kind system, errnum() errnum.
Error sysError(int errnum);
// A new error whose message is prefix followed by the cause's message, with the cause's kind
// and errno; is(cause) holds. Wrapping success gives an error of kind other.
Error wrapError(const std::string& prefix, const Error& cause);

// The engine's fixed errors, each of its own kind.
extern const Error ErrDatabaseNotOpen;     // "database not open"
extern const Error ErrInvalid;             // "invalid database"
extern const Error ErrVersionMismatch;     // "version mismatch"
extern const Error ErrChecksum;            // "checksum error"
extern const Error ErrTimeout;             // "timeout"
extern const Error ErrTxNotWritable;       // "tx not writable"
extern const Error ErrTxClosed;            // "tx closed"
extern const Error ErrDatabaseReadOnly;    // "database is in read-only mode"
extern const Error ErrBucketNotFound;      // "bucket not found"
extern const Error ErrBucketExists;        // "bucket already exists"
extern const Error ErrBucketNameRequired;  // "bucket name required"
extern const Error ErrKeyRequired;         // "key required"
extern const Error ErrKeyTooLarge;         // "key too large"
extern const Error ErrValueTooLarge;       // "value too large"
extern const Error ErrIncompatibleValue;   // "incompatible value"

}  // namespace vorp
