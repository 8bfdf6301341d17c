// Fixtures for the tree model's tests: trees built by hand, and a small database in a
// temporary file, built through the engine, with a session on it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/session.h"
#include "vorp/vorp.h"

namespace model_test {

// One bucket of a tree spelled out in a test.
struct Node {
  std::string name;
  std::vector<Node> subs;
  std::vector<std::pair<std::string, std::string>> pairs;
  bool open = false;
};

std::unique_ptr<Bucket> buildBucket(const Node& n);
std::shared_ptr<Tree> build(const std::vector<Node>& top);

// The rows joined for compact comparison: "a|a/b|a/b/x".
std::string joinRows(const std::vector<Path>& rows);
std::string joinPath(const Path& p);

// A database file in a fresh temporary directory, removed afterwards.
class TempDB : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Reopens the file (closing the current handle) with the given platform.
  void reopen(vorp::Sys* platform = nullptr);
  void close();
  // Writes the tree into the file in one transaction.
  void fill(const std::vector<Node>& top);
  // Everything the file holds, one line per item in key order ("a/b/" for a bucket,
  // "a/k=v" for a pair), read through the engine.
  std::string dump();
  // The raw bytes of the database file.
  std::string fileBytes() const;
  // Damages the file: writes the tree, then turns every "dupB" in its bytes into "dupA", so
  // that the sub-bucket dupB of top follows a pair of the same name; reopens.
  void fillWithABucketNamedLikeAPair();

  std::string dir_;
  std::string path_;
  // The session on the open handle, made anew by every reopen.
  Session& session() { return *session_; }

  std::unique_ptr<vorp::DB> handle_;
  std::unique_ptr<Session> session_;
};

std::string readFile(const std::string& path);

}  // namespace model_test
