// vorp — a single-file, page-based, copy-on-write B+tree key/value store with nested
// buckets. Include this header; link the `vorp` library (CMake: vorp::vorp).
//
// THE MODEL
//   A database is one file. Data lives in named buckets, which hold key/value pairs and
//   further buckets, nested to any depth. Keys are non-empty byte strings of at most
//   MaxKeySize (32768) bytes, ordered bytewise as unsigned values with a prefix first;
//   values are byte strings of at most MaxValueSize (2147483646) bytes, possibly empty.
//   A file maps whole, so its size is bounded by the address space: 256 TiB on a 64-bit
//   build, 2 GiB on a 32-bit one (beyond that a commit fails with "mmap too large").
//   Every access runs in a transaction (Tx) that sees one committed state of the file.
//   A commit never overwrites a page of the committed state: the changed pages go to free
//   pages, are flushed, and only then is one of two meta pages written and flushed, so
//   after a crash the file opens in the previous or the new state, never a mixture.
//
// OPENING AND CLOSING
//   DB::Open(path, mode, options) -> {unique_ptr<DB>, Error}
//     Opens or creates the file (new files get permission bits `mode` and an empty root;
//     with Options::ReadOnly a missing file is the system's error and an empty one
//     ErrInvalid), takes a whole-file advisory lock (exclusive; shared with ReadOnly), waiting
//     at most Options::Timeout (<= 0: without limit), and maps the file read-only.
//     Errors: ErrTimeout (lock held elsewhere), ErrInvalid / ErrVersionMismatch /
//     ErrChecksum (no valid meta page; the error of page 0 is reported), "file size too
//     small", or the system's message for open/lock/stat/map failures. On failure no
//     handle is returned and nothing stays locked.
//     Options::KeepWaiting, when set, is asked after every attempt that found the lock
//     held elsewhere (about every 50 ms); false gives up at once with ErrTimeout, so that
//     a program can show the wait and let its user end it.
//     Options::Platform: the Sys (vorp/sys.h) every file, lock and map call goes through;
//     nullptr for the real system. It must outlive the handle.
//   DB::Close() -> Error
//     Unmaps, unlocks and closes. Every transaction must have ended first. A second Close
//     succeeds and does nothing; destroying an open DB closes it.
//   DB::Path(): the path given to Open, empty once the handle is closed. DB::String()
//     ("DB<\"path\">").
//   Settings on the handle: NoSync (skip both flushes of a commit — not durable),
//   StrictMode (check every commit, stop on any finding), NoGrowSync, AllocSize.
//
// TRANSACTIONS
//   DB::View(fn) -> Error: runs fn in a read-only transaction and ends it; returns fn's
//     error unchanged, else success.
//   DB::Update(fn) -> Error: runs fn in the write transaction; commits when fn succeeds
//     and returns the commit's result, rolls back and returns fn's error otherwise.
//     Calling Commit or Rollback inside fn stops the program ("managed tx ... not allowed").
//   DB::Begin(writable) -> {unique_ptr<Tx>, Error}: an unmanaged transaction the caller
//     must end with Commit or Rollback (destroying an open one rolls it back).
//     Errors: ErrDatabaseNotOpen; ErrDatabaseReadOnly (write on a read-only handle); an
//     error saying writes are refused after a commit failed while its meta page was being
//     written or flushed (reopen the file; read-only transactions go on working).
//   Tx::Commit() -> Error: ErrTxClosed, ErrTxNotWritable (the transaction stays open), or
//     the failing write/flush/allocation; any failure rolls the transaction back.
//   Tx::Rollback() -> Error: ErrTxClosed when already ended.
//   Tx::Size(): bytes in use as this transaction sees them. Tx::Writable(). Tx::ID(): the
//     committed state it reads (a writer: the one it makes); each commit adds one.
//   Tx::Bucket(name), Tx::CreateBucket(name), Tx::DeleteBucket(name),
//   Tx::RenameBucket(from, to), Tx::ForEach(fn):
//     the top-level buckets (the root bucket's operations below).
//   Tx::Root() -> Bucket*: the top level as a bucket handle, owned by the transaction;
//     Nested, CreateBucket, DeleteBucket, RenameBucket, Get, ForEach and Cursor on it are
//     the calls above (Tx::Bucket(name) is Root()->Nested(name)). The top level holds
//     buckets only: Put, and Delete of a key that is a pair, return ErrIncompatibleValue
//     (ErrTxClosed and ErrTxNotWritable first); Delete of a missing key succeeds.
//   Tx::Check() -> unique_ptr<CheckQueue>: checks the page accounting on a thread of its
//     own; read findings with next() until it returns nullopt. The transaction must stay
//     open and unchanged until then.
//     The findings are bounded by the file's real size, whatever a damaged meta claims:
//     ids between the end of the file and the mark come as one finding per run
//     ("pages 4–99: beyond the end of the file"), a tree walk that reaches pages over and
//     over stops after twice the file's pages in visits ("check stopped after N page
//     visits: ..."), and a branch or leaf page with an element outside it is a finding
//     ("page 7: element 3 lies outside the page") whose tree is then not read further.
//   Tx::Stats() -> TxStats: how the pages of the state the transaction began from are used:
//     file size, page size, the mark, free and pending pages, pages per kind (meta, free
//     list, branch, leaf, overflow), the deepest tree, inline and paged buckets, pairs, key
//     and value bytes, and the used and total bytes of leaf and branch pages (their fill).
//     One walk over every tree; a damaged page stops the program as a read would.
//   Tx::Free() -> FreeSpace: the free pages of that state and their bytes, as Stats counts
//     them, from the free-page list's header alone (no walk); none for a list outside the file.
//   Tx::Measure(bucket) -> {SubtreeSize, Error}: what one bucket and everything below it
//     take (Root(): every tree), in one walk; SizeWalk(tx, bucket) takes the same measure
//     a slice at a time or of the bucket's own tree only. vorp/size.h says what is counted
//     and which damage ends the walk with an error instead of stopping the program. Only
//     in a read-only transaction: ErrTxClosed, or invalidArgument for a writable one.
//   Tx::WriteTo(write) -> {bytes, Error}: writes a complete copy of the database as the
//     transaction sees it (a file that opens on its own). A write transaction's changes
//     reach the file only at commit: its copy holds the last committed state.
//   Tx::CompactTo(write) -> {length, Error}: writes a compacted copy of a read-only
//     transaction's state: every bucket rebuilt from its entries in key order with its
//     pages as full as the split rule allows (as with FillPercent 1.0), small buckets
//     inline, sequences kept, no free pages. write(data, len, offset) receives the pages
//     from offset 2 × page size upwards in order, then the two meta pages at offset 0; an
//     error it returns ends the copy. Errors: ErrTxClosed, a writable transaction, or the
//     sink's. A damaged page stops the program as a read would.
//
// BUCKETS AND CURSORS
//   Bucket::Nested(name) -> Bucket* or nullptr (missing, or a pair of that key).
//   Bucket::Get(key) -> Bytes: absent for a missing key or a sub-bucket; a pair stored
//     with an empty value comes back present and empty.
//   Bucket::ForEach(fn) -> Error: every entry in key order; a sub-bucket comes with an
//     absent value. The first error fn returns stops the walk and is returned;
//     ErrTxClosed on an ended transaction.
//   Bucket::CreateBucket(key) -> {Bucket*, Error}: ErrTxClosed, ErrTxNotWritable,
//     ErrBucketNameRequired, ErrBucketExists, ErrIncompatibleValue (a pair has that key).
//   Bucket::DeleteBucket(key) -> Error: deletes the bucket with everything in it;
//     ErrTxClosed, ErrTxNotWritable, ErrBucketNotFound, ErrIncompatibleValue.
//   Bucket::RenameBucket(from, to) -> Error: the sub-bucket from, with everything in it, is
//     named to; it takes the time and memory of one key's change, whatever it holds (its
//     header moves, nothing inside it is copied). A handle on it stays valid and now
//     names it under to. The same name is no change. ErrTxClosed, ErrTxNotWritable,
//     ErrBucketNotFound, ErrIncompatibleValue (from is a pair), ErrBucketNameRequired,
//     ErrBucketExists, ErrIncompatibleValue (a pair has the key to).
//   Bucket::Put(key, value) -> Error: inserts or replaces a pair; ErrTxClosed,
//     ErrTxNotWritable, ErrKeyRequired, ErrKeyTooLarge, ErrValueTooLarge,
//     ErrIncompatibleValue (a bucket has that key).
//   Bucket::PutBorrowed(key, value) -> Error: Put, except that the value is not copied: the
//     transaction reads it where the caller keeps it, which must stay readable and
//     unchanged until the transaction ends (commit, rollback, or the end of Update), failed
//     or not; then the engine holds no view of it. For long values the caller already
//     holds (a file it has mapped): a commit writes a long value to the file straight from
//     where it lies, so the bytes are in memory once. The file's bytes are those Put makes.
//   Bucket::Delete(key) -> Error: removes a pair (a missing key is not an error);
//     ErrTxClosed, ErrTxNotWritable, ErrIncompatibleValue.
//   Bucket::Cursor(), Tx::Cursor() (the top level): Cursor::First() / Cursor::Next() in
//     key order, Cursor::Last() / Cursor::Prev() in reverse -> {key, value}; an absent key
//     ends the walk, an absent value marks a sub-bucket. Cursor::Seek(key) goes to the
//     first entry whose key is at or after key (absent: none), from where Next and Prev go
//     on. Re-position a cursor with First, Last or Seek after changing its bucket.
//     Cursor::PairRun(back) -> Run{entries, bytes}: after a call that returned an entry, the
//     pair the cursor stands on and the pairs after (back: before) it in the same leaf page
//     whose keys and values lie back to back there (key, value, next key, ...), as one block
//     whose every byte lies inside the page. A run ends at a sub-bucket, at the end of the
//     leaf, or where the page's layout breaks; none for a sub-bucket or a writer's changed
//     leaf. Cursor::Skip(n, back) moves n entries on (back) inside the leaf, as n calls of
//     Next (Prev) would, and returns the entry reached: n at most a Run's entries - 1. For
//     readers that scan many entries at once (a search scans a run as one block).
//   LeafCursor(bucket): First() / Next() -> the bucket's leaves with entries in key order
//     (none past the last); Leaf::size(), key(i), value(i) (absent: sub-bucket),
//     isBucket(i). For indexes that keep one record per leaf (vorp/leaf.h).
//   PageReader(bucket) of a read-only transaction: Root(), Child(page, i), At(id, depth)
//     -> TreePage: the bucket's tree page by page (branch: child ids and first keys; leaf:
//     its Leaf), for indexes kept by page id: a page two read transactions one commit apart
//     (Tx::ID) reach by the same id holds the same bytes in both (vorp/leaf.h).
//   BucketWalk(tx, bucket), WalkPath(bucket, names), SeenBuckets: a bucket and every bucket
//     nested in it in one walk, a path of names down to a bucket, and the guard of a walk
//     against buckets that share pages (vorp/walk.h).
//
// OWNERSHIP AND LIFETIMES
//   A Tx owns its Bucket handles (and every node and copy the engine makes for it) until
//   the Tx object is destroyed; do not delete them. Bytes returned by Get, ForEach and
//   cursors point into the file's map or the transaction's memory: they are valid until
//   the transaction ends (commit, rollback, or the end of View/Update) and must not be
//   changed. Copy what must outlive the transaction. Put and CreateBucket copy key and
//   value, so the caller's bytes may change right after the call; PutBorrowed copies the
//   key only and borrows the value until the transaction ends. A commit writes values of
//   64 KiB or more from where they lie (the map, the engine's copy, or the caller's bytes)
//   rather than through a page buffer of their size.
//
// ERRORS
//   vorp::Error carries a message, a kind and an errno (vorp/errors.h); a default-constructed
//   Error is success. Decide by the kind, never by the text: `err.is(ErrTimeout)` (also
//   true once the error has been wrapped with context) or `err.kind() == ErrorKind::timeout`;
//   `==` is identity and fails for a wrapped error.
//   Broken internal invariants and damaged files found while reading stop the process
//   through vorp::fatal (clean-up hook, message on standard error, exit status 70); a
//   damaged file never makes the process read outside its map.
//   Error is [[nodiscard]], and so is every call that returns one beside a result: an
//   error left unread is a compiler warning; discard one on purpose with (void).
//
// THREADS
//   One DB may be shared by several threads: one write transaction at a time (a second
//   Begin(true) waits), any number of read-only transactions beside it. A transaction and
//   everything taken from it (buckets, cursors, bytes) belongs to one thread. A thread
//   must not hold a read-only transaction while its own write transaction needs to grow
//   the map: the remap waits for every reader. All transactions must end before Close.
//
// VERSION
//   VORP_VERSION_MAJOR, _MINOR, _PATCH and VORP_VERSION_STRING (vorp/version.h): the
//   version of these headers; vorp::Version() -> "MAJOR.MINOR.PATCH" of the library linked.
//   Both are the project's version, as are the CMake package's and the pkg-config file's.
#pragma once

#include "vorp/bucket.h"
#include "vorp/bytes.h"
#include "vorp/check.h"
#include "vorp/cursor.h"
#include "vorp/db.h"
#include "vorp/errors.h"
#include "vorp/fatal.h"
#include "vorp/leaf.h"
#include "vorp/size.h"
#include "vorp/stats.h"
#include "vorp/sys.h"
#include "vorp/tx.h"
#include "vorp/version.h"
#include "vorp/walk.h"
