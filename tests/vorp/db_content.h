// The content of a database as plain values, the changes that can be made to it, and
// the reading of it back out of the engine. Tests hold the expected content in a Content,
// apply every Change to it and to the engine, and compare.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "vorp/vorp.h"

namespace vorp_test {

// One bucket: its pairs and its sub-buckets by key; a key names one or the other. std::map
// orders std::string keys as unsigned bytes, the engine's key order.
struct Content {
  std::map<std::string, std::string> pairs;
  std::map<std::string, Content> buckets;
  bool operator==(const Content&) const = default;
};

using Path = std::vector<std::string>;

struct Change {
  enum Kind { createBucket, deleteBucket, put, del, renameBucket };
  Kind kind;
  Path path;  // the bucket the key belongs to; empty: the top level (buckets only)
  std::string key;
  std::string value;  // put: the value; renameBucket: the new name
};

// Applies the change to the model if the engine must accept it; returns the error the
// engine must give (success included). The bucket named by path must exist.
vorp::Error apply(Content& model, const Change& change);
// Applies the change in a write transaction; returns the engine's result.
vorp::Error apply(vorp::Tx& tx, const Change& change);

// The bucket at path (empty path: nullptr), or nullptr if a step is missing.
vorp::Bucket* find(vorp::Tx& tx, const Path& path);
Content* find(Content& model, const Path& path);
const Content* find(const Content& model, const Path& path);

// Everything the transaction sees, read with ForEach and Nested.
Content read(vorp::Tx& tx);
Content read(vorp::Bucket& bucket);

// Human-readable first difference ("" when equal), for failure messages.
std::string firstDifference(const Content& want, const Content& got);

// Every finding of Tx::Check, in order.
std::vector<std::string> checkFindings(vorp::Tx& tx);

// Content and check findings of the committed state, read in one View.
struct Snapshot {
  Content content;
  std::vector<std::string> findings;
  vorp::Error err;
};
Snapshot snapshot(vorp::DB& db);

// Opens path with the real system (or the given one) and a short lock timeout.
[[nodiscard]] std::pair<std::unique_ptr<vorp::DB>, vorp::Error> openDb(const std::string& path,
                                                                       vorp::Sys* sys = nullptr,
                                                                       int initialMmapSize = 0);

// Human-readable byte string: printable text as is, others in hex, long ones shortened.
std::string show(const std::string& bytes);

}  // namespace vorp_test
