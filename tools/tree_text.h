// A database's bucket tree as text, and a small tree written into a database: the helpers
// by which tests build files and compare what a file holds.
#pragma once

#include <map>
#include <string>

#include "vorp/vorp.h"

// A bucket's pairs and sub-buckets (keys of both kinds share one namespace in the file).
struct TreeShape {
  std::map<std::string, std::string> pairs;
  std::map<std::string, TreeShape> buckets;
};

// Creates root's buckets (root's own pairs are ignored: the top level holds buckets only)
// in one read-write transaction.
vorp::Error writeTree(vorp::DB& db, const TreeShape& root);

// One entry a line in the engine's key order, names and values quoted with escapes, two
// more spaces of indent a level; a bucket's line ends in '/', a pair's reads "k" = "v".
std::string dumpTree(vorp::DB& db);
