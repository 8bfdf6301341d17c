/*
 * Pins down how errors compare, how they keep their cause when wrapped, how byte strings order,
 * and what a fatal stop prints. Equality tells one error value from another, while is() looks
 * through wrapping for the cause. The fixed errors are recognised by their kind and the open-ended
 * ones just as the very value that was made, so the two tables expect opposite results for an
 * error rebuilt with the same kind and text.
 */
#include "vorp/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "vorp/bytes.h"
#include "vorp/fatal.h"

namespace vorp {
namespace {

TEST(Errors, FixedErrorsCompareByIdentityNotText) {
  EXPECT_EQ(ErrTimeout.message(), "timeout");
  EXPECT_EQ(ErrTimeout, ErrTimeout);
  Error same_text = Error::make("timeout");
  EXPECT_FALSE(same_text == ErrTimeout);
  // A copy keeps the identity, so a fixed error can be returned by value and still compare equal.
  Error copy = ErrTimeout;
  EXPECT_EQ(copy, ErrTimeout);
  EXPECT_FALSE(Error());
  EXPECT_TRUE(ErrTimeout);
}

// Each fixed error has its own kind, which wrapping keeps along with the message's bytes.
TEST(Errors, FixedErrorsKeepKindThroughWrapping) {
  struct Case {
    // A reference, so the table tests the fixed errors themselves.
    const Error& err;
    ErrorKind kind;
    const char* message;
  };
  const Case cases[] = {
      {ErrDatabaseNotOpen, ErrorKind::databaseNotOpen, "database not open"},
      {ErrInvalid, ErrorKind::invalid, "invalid database"},
      {ErrVersionMismatch, ErrorKind::versionMismatch, "version mismatch"},
      {ErrChecksum, ErrorKind::checksum, "checksum error"},
      {ErrTimeout, ErrorKind::timeout, "timeout"},
      {ErrTxNotWritable, ErrorKind::txNotWritable, "tx not writable"},
      {ErrTxClosed, ErrorKind::txClosed, "tx closed"},
      {ErrDatabaseReadOnly, ErrorKind::readOnly, "database is in read-only mode"},
      {ErrBucketNotFound, ErrorKind::bucketNotFound, "bucket not found"},
      {ErrBucketExists, ErrorKind::bucketExists, "bucket already exists"},
      {ErrBucketNameRequired, ErrorKind::bucketNameRequired, "bucket name required"},
      {ErrKeyRequired, ErrorKind::keyRequired, "key required"},
      {ErrKeyTooLarge, ErrorKind::keyTooLarge, "key too large"},
      {ErrValueTooLarge, ErrorKind::valueTooLarge, "value too large"},
      {ErrIncompatibleValue, ErrorKind::incompatibleValue, "incompatible value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(c.err.kind(), c.kind);
    EXPECT_EQ(c.err.message(), c.message);
    EXPECT_EQ(c.err.errnum(), 0);
    // Each wrap puts its context in front, so the outermost comes first in the message.
    Error wrapped = wrapError("outer: ", wrapError("insertPair: ", c.err));
    EXPECT_EQ(wrapped.message(), std::string("outer: insertPair: ") + c.message);
    EXPECT_EQ(wrapped.kind(), c.kind);
    EXPECT_TRUE(wrapped.is(c.err));
    EXPECT_FALSE(wrapped == c.err);  // a wrapped error is a new value
    // For a fixed error the kind alone is enough and the text is ignored; the next line shows that
    // the text alone is not.
    EXPECT_TRUE(Error::make(c.kind, "any text").is(c.err));
    EXPECT_FALSE(Error::make(c.message).is(c.err));
    // Checks each pair of different errors, so two that shared a kind by mistake would be caught.
    // The addresses tell the rows apart.
    for (const Case& d : cases) {
      if (&d != &c) {
        EXPECT_FALSE(wrapped.is(d.err)) << d.message;
      }
    }
  }
}

// The open-ended kinds match by value (through wrapping), never by kind or text alone.
TEST(Errors, OpenKindsMatchByValue) {
  struct Case {
    Error err;
    ErrorKind kind;
    int errnum;
  };
  // The last row asks for kind none and gets other, because a made error must never read as
  // success. The system rows also check that errno survives wrapping.
  const Case cases[] = {
      {sysError(EACCES), ErrorKind::system, EACCES},
      {sysError(EROFS), ErrorKind::system, EROFS},
      {Error::make(ErrorKind::corruption, "page 9: keys out of order"), ErrorKind::corruption, 0},
      {Error::make(ErrorKind::notFound, "no pair k"), ErrorKind::notFound, 0},
      {Error::make(ErrorKind::invalidArgument, "flag provided but not defined: -x"),
       ErrorKind::invalidArgument, 0},
      {Error::make("short write"), ErrorKind::other, 0},
      {Error::make(ErrorKind::none, "an error is never success"), ErrorKind::other, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err.message());
    EXPECT_EQ(c.err.kind(), c.kind);
    EXPECT_EQ(c.err.errnum(), c.errnum);
    Error wrapped = wrapError("open a.vorp: ", c.err);
    EXPECT_EQ(wrapped.message(), "open a.vorp: " + c.err.message());
    EXPECT_EQ(wrapped.kind(), c.kind);
    EXPECT_EQ(wrapped.errnum(), c.errnum);
    EXPECT_TRUE(wrapped.is(c.err));
    EXPECT_TRUE(wrapError("x: ", wrapped).is(c.err));
    EXPECT_TRUE(wrapError("x: ", wrapped).is(wrapped));
    EXPECT_FALSE(c.err.is(wrapped));  // the context is not in the cause
    // Same kind and same text, yet made separately, so it is no match; a fixed kind would match
    // here.
    EXPECT_FALSE(Error::make(c.kind, c.err.message()).is(c.err));
  }
  EXPECT_EQ(sysError(EACCES).message(), std::strerror(EACCES));
  // Two errors from the same errno do not match each other either; errnum() is what tells system
  // errors apart.
  EXPECT_FALSE(sysError(EACCES).is(sysError(EACCES)));
}

TEST(Errors, SuccessHasNoKindAndIsOnlySuccess) {
  EXPECT_EQ(Error().kind(), ErrorKind::none);
  EXPECT_EQ(Error().errnum(), 0);
  EXPECT_EQ(Error().message(), "");
  EXPECT_TRUE(Error().is(Error()));
  EXPECT_FALSE(Error().is(ErrTimeout));
  EXPECT_FALSE(ErrTimeout.is(Error()));
  // wrapError does not pass success through, so callers have to test the error before they wrap
  // it.
  Error wrapped = wrapError("context", Error());  // wrapping success still reports
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(wrapped.message(), "context");
  EXPECT_EQ(wrapped.kind(), ErrorKind::other);
}

TEST(Bytes, AbsentDiffersFromEmpty) {
  Bytes absent;
  Bytes empty = Bytes::of("");
  EXPECT_TRUE(absent.absent());
  EXPECT_TRUE(empty.present());
  EXPECT_EQ(empty.size(), 0u);
  // A null pointer with length 0 is still present, so absence cannot be judged from the pointer;
  // only a default-constructed value is absent here.
  EXPECT_TRUE(Bytes(static_cast<const uint8_t*>(nullptr), 0).present());
}

TEST(Bytes, OrderIsUnsignedBytewiseWithPrefixFirst) {
  EXPECT_LT(Bytes::of("ab").compare(Bytes::of("abc")), 0);
  // As a signed char 0xff would be -1 and sort before "a".
  EXPECT_GT(Bytes::of("\xff").compare(Bytes::of("a")), 0);
  EXPECT_EQ(Bytes::of("x").compare(Bytes::of("x")), 0);
}

// Writes to stderr because that is the output a death test matches.
void cleanupForTest() { fputs("cleanup-ran\n", stderr); }

// The pattern holds both lines in order, so it fails if the message comes before the cleanup. The
// cleanup is installed in the child process only and does not reach the second check.
TEST(FatalDeathTest, RunsCleanupThenPrintsMessage) {
  EXPECT_EXIT(
      {
        setFatalCleanup(cleanupForTest);
        fatal("page 7 already freed");
      },
      testing::ExitedWithCode(kFatalExitStatus), "cleanup-ran\npage 7 already freed\n");
  EXPECT_EXIT(assertThat(false, "managed tx rollback not allowed"), testing::ExitedWithCode(kFatalExitStatus),
              "assertion failed: managed tx rollback not allowed");
}

}  // namespace
}  // namespace vorp
