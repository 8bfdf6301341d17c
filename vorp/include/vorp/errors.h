// Error values: a message plus an identity. Two errors are equal only when they are the
// same value (one of the engine's fixed errors, or copies of one made by Error::make),
// never because their texts match. A default-constructed Error means success.
#pragma once

#include <memory>
#include <string>

namespace vorp {

class Error {
 public:
  Error() = default;

  // A new error with an identity of its own.
  static Error make(std::string message);

  // True when this is an error (not success).
  explicit operator bool() const { return impl_ != nullptr; }
  bool ok() const { return impl_ == nullptr; }

  // The message; empty for success.
  const std::string& message() const;

  // Identity comparison.
  friend bool operator==(const Error& a, const Error& b) { return a.impl_ == b.impl_; }

 private:
  explicit Error(std::shared_ptr<const std::string> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const std::string> impl_;
};

// A new error carrying the operating system's message for errnum.
Error sysError(int errnum);
// A new error whose message is prefix followed by the cause's message.
Error wrapError(const std::string& prefix, const Error& cause);

// The engine's fixed errors, compared by identity.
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
