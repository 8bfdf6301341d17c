// dump_tree <file>: prints the whole bucket tree of a database file (see tools/tree_text.h).
#include <chrono>
#include <cstdio>
#include <string>

#include "tools/tree_text.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <file>\n", argv[0]);
    return 2;
  }
  vorp::Options options;
  options.ReadOnly = true;
  options.Timeout = std::chrono::seconds(2);
  auto [db, err] = vorp::DB::Open(argv[1], 0600, &options);
  if (err) {
    std::fprintf(stderr, "%s: %s\n", argv[1], err.message().c_str());
    return 1;
  }
  const std::string out = dumpTree(*db);
  db->Close();
  std::fwrite(out.data(), 1, out.size(), stdout);
  return out.rfind("error: ", 0) == 0 ? 1 : 0;
}
