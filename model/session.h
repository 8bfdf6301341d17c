// The open file as the screens see it: the engine handle and the current tree read from it.
// Start-up makes one session per file and hands it to the browser; every change to the file,
// every export and every reload goes through it. Editing and export each run exactly one
// transaction on the handle; an edit that fails leaves the file unchanged.
//
// The tree reads the file inside one snapshot (model/snapshot.h): a read-only transaction
// that owns every view the tree keeps into the map instead of copies (model/tree.h). Every
// edit ends that snapshot first (a write that grows the map waits for every reader), and
// afterwards, failed or not, the session reloads: a fresh snapshot and a fresh tree with the
// open state carried over. The fresh tree reuses what the old one counted of the pages the
// commit left alone (they keep their ids), so a change costs what it changed, not what the
// open buckets hold.
//
// What a caller may keep across an edit or a reload: the old tree (its shared_ptr) and its
// Bucket* and Pair* as objects. Of the old tree it may still read the buckets: names, paths,
// open state, row counts, the sub-buckets read so far, lookups by bucket path; a bucket not
// read before the write reads as holding no pairs. It must not read a pair made before the
// write (its key and value are views into a map that may be gone; reading one stops the program), so
// nothing that reaches one: rows holding pairs, a pair's path, a copy of a bucket with pairs.
// Nor may it keep a std::string_view of a key or value. The search and go-to hand out
// plain Paths.
//
// The handle is not owned: it stays open (and locked) as long as start-up keeps it, and it
// must outlive the session. While a session lives, its file is changed only through it: a
// write on the handle itself that grows the map would wait for the session's reader. A session
// without a handle holds an empty tree and every operation on the file fails with
// ErrDatabaseNotOpen.
//
// Not thread-safe: the session is used by the main loop's thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/mapped_file.h"
#include "model/go_to.h"
#include "model/json.h"
#include "model/progress.h"
#include "model/search.h"
#include "model/sizes.h"
#include "model/snapshot.h"
#include "model/tree.h"
#include "model/write_file.h"
#include "vorp/vorp.h"

// A search (model/search.h) a step at a time in a session's read snapshot. A change or a
// reload ends the snapshot; the search then ends at its next step as stopped, without
// reading anything of the snapshot again.
class SnapshotSearch {
 public:
  using Clock = TreeSearch::Clock;

  SnapshotSearch(std::shared_ptr<model_detail::Snapshot> snapshot, const Path& from,
                 SearchDirection direction, Needle needle);
  // One that has ended already, with result.
  explicit SnapshotSearch(SearchResult result) : result_(std::move(result)) {}

  // As TreeSearch::step.
  bool step(Clock::time_point deadline);
  const SearchProgress& progress() const;
  const SearchResult& result() const { return result_; }

 private:
  std::shared_ptr<model_detail::Snapshot> snapshot_;
  std::unique_ptr<TreeSearch> search_;  // while it runs
  SearchResult result_;
};

// An export of JSON (Session::exportJSON) a step at a time in a session's read snapshot,
// streamed into its file as it goes. A change or a reload ends the snapshot; the export
// then ends at its next step with an error, the file as it was.
class SnapshotExport {
 public:
  using Clock = JsonWriter::Clock;

  // The writing into the file and the text of the item, in snapshot.
  SnapshotExport(std::shared_ptr<model_detail::Snapshot> snapshot,
                 std::unique_ptr<FileWriting> file, std::unique_ptr<JsonWriter> json);
  // One that has ended already, with err.
  explicit SnapshotExport(vorp::Error err) : err_(std::move(err)) {}
  ~SnapshotExport();

  // Writes until the export ends, a progress point or deadline; true once it has ended.
  bool step(Clock::time_point deadline);
  // The entries written so far.
  Progress progress() const { return json_ ? json_->progress() : Progress{}; }
  // Why it failed, once ended; none when the file holds the whole text.
  const vorp::Error& error() const { return err_; }

 private:
  std::shared_ptr<model_detail::Snapshot> snapshot_;
  std::unique_ptr<FileWriting> file_;
  std::unique_ptr<JsonWriter> json_;
  vorp::Error err_;
};

class Session {
 public:
  // The top-level buckets are read from the handle at once, every bucket closed.
  explicit Session(vorp::DB* handle);
  // Shows tree, one already read from handle (or built by hand), until the first reload.
  Session(vorp::DB* handle, std::shared_ptr<Tree> tree);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();

  vorp::DB* handle() const { return handle_; }

  // The current tree; never null. Replaced by reload: a caller that keeps the old one keeps
  // it alive, unchanged.
  const std::shared_ptr<Tree>& tree() const { return tree_; }
  // Reads a fresh tree from the file, carries the open state of the current one over
  // (matching buckets by name level by level), makes it current and returns it. What is
  // read is what is open (and what holds something open); the rest waits until asked for.
  const std::shared_ptr<Tree>& reload();

  // --- editing (renameBucket does not change the file when the name is unchanged). Each
  // reloads afterwards; a renamed bucket keeps its open state under its new name.
  // Deletes the bucket (with everything in it) or pair that path names.
  vorp::Error deleteKey(const Path& path);
  // The longest value a pair may hold.
  static constexpr size_t maxValueSize = vorp::MaxValueSize;
  // Sets the value of the pair path names, creating the pair if its key is missing. The
  // engine borrows v until the update has committed (no copy of it is made, and a commit
  // writes a long value to the file from where it lies).
  vorp::Error updatePairValue(const Path& path, std::string_view v);
  // The same with a value the session takes and frees once it is stored: a string, or a map
  // of a file (the editor's result), so that a long value is in memory once.
  vorp::Error updatePairValueMoved(const Path& path, std::string&& v);
  vorp::Error updatePairValueMoved(const Path& path, base::MappedFile&& v);
  // Gives the pair path names the key k (replacing the value of a pair already keyed k).
  vorp::Error updatePairKey(const Path& path, std::string_view k);
  // Creates bucket n at the top level (empty path), inside the bucket path names, or beside
  // the item a path's last element names when that is not a bucket.
  vorp::Error insertBucket(const Path& path, std::string_view n);
  // Creates (or overwrites) the pair k = v inside the bucket path names.
  vorp::Error insertPair(const Path& path, std::string_view k, std::string_view v);
  // Renames the bucket path names, with everything in it, in one transaction that changes
  // only its parent's entry (the engine's RenameBucket): its time and memory do not grow
  // with what it holds. A name taken in the same parent fails.
  vorp::Error renameBucket(const Path& path, std::string_view name);
  // Re-creates the in-memory subtree bb (under bb.name()) inside the bucket path names, or at
  // the top level for an empty path.
  vorp::Error addBucketCopy(const Path& path, const Bucket& bb);

  // --- export, each in one read-only transaction, written with writeFileFrom: the file is
  // replaced only once the whole text is written and flushed, and never when it is this
  // session's database or one of the guarded files, whatever name reaches it. The text goes
  // from the transaction's views into the file as it is made, never held whole.
  // The value of the pair path names, followed by one line feed.
  vorp::Error exportValue(const Path& path, const std::string& fName);
  // The pair ({"k":"v"}) or bucket that path names as JSON text (model/json.h); progress
  // counts the entries written.
  vorp::Error exportJSON(const Path& path, const std::string& fName, const ProgressFn& progress = {});
  // The same a step at a time in the session's read snapshot; a session without a live one
  // exports at once, in a transaction of its own.
  std::unique_ptr<SnapshotExport> startExportJSON(const Path& path, const std::string& fName);
  // The other files exports must never replace: the other databases the process holds open.
  void guardFiles(std::vector<FileId> others) { others_ = std::move(others); }
  // The database file as it was when the session was made.
  FileId fileId() const { return own_; }

  // --- finding (model/search.h), each in one read-only transaction; without a handle
  // nothing is found.
  SearchResult search(const Path& from, SearchDirection direction, const Needle& needle,
                      const SearchProgressFn& progress = {}) const;
  // The same search a step at a time in the session's read snapshot; a session without a
  // live one searches at once, in a transaction of its own.
  std::unique_ptr<SnapshotSearch> startSearch(const Path& from, SearchDirection direction,
                                              const Needle& needle) const;
  GoToResult goTo(const Path& bucket, std::string_view text) const;
  // Opens every bucket on the way to the item path names in the current tree, so that its
  // row is shown; false, with nothing changed, when the tree does not hold the item.
  bool reveal(const Path& path);

  // --- sizes (model/sizes.h): of the file's current state, kept until the next change (a
  // reload after a change starts a new cache).
  SizeCache& sizes();

 private:
  // fn in the session's read transaction (DB.View when it has none); ErrDatabaseNotOpen
  // without a handle.
  vorp::Error view(const std::function<vorp::Error(vorp::Tx&)>& fn) const;
  // DB.Update on the handle after the read transaction has ended, then the reload (with
  // onDone run on the old tree first when the change succeeded); ErrDatabaseNotOpen
  // without a handle.
  vorp::Error update(const std::function<vorp::Error(vorp::Tx&)>& fn,
                     const std::function<void(Tree&)>& onDone = nullptr);
  // A fresh read transaction and the tree that reads from it.
  std::shared_ptr<Tree> openTree();
  // Writes the text make produces to fName, guarding the files above.
  vorp::Error writeExport(const std::string& fName, const TextMaker& make) const;

  vorp::DB* handle_;
  std::shared_ptr<model_detail::Snapshot> snapshot_;  // what tree_ reads from, if anything
  std::shared_ptr<Tree> tree_;
  std::unique_ptr<SizeCache> sizes_;  // for snapshot_
  FileId own_;
  std::vector<FileId> others_;
};
