// dump_tree <file>: prints the whole bucket tree of a database file (see tools/tree_text.h).
#include <chrono>
#include <cstdio>
#include <string>

#include "cli/program_line.h"
#include "tools/tree_text.h"

int main(int argc, char** argv) {
  const cli::ProgramArgs args = cli::parseProgramLine(
      argc, argv,
      {"Usage: dump_tree FILE\nPrints the bucket tree of a database file.\n", {}, 1, 1});
  if (args.exitStatus) return *args.exitStatus;
  const std::string& path = args.operands[0];
  vorp::Options options;
  options.ReadOnly = true;
  options.Timeout = std::chrono::seconds(2);
  auto [db, err] = vorp::DB::Open(path, 0600, &options);
  if (err) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), err.message().c_str());
    return 1;
  }
  const std::string out = dumpTree(*db);
  (void)db->Close();  // read-only: a failed close loses nothing of what was read
  std::fwrite(out.data(), 1, out.size(), stdout);
  return out.rfind("error: ", 0) == 0 ? 1 : 0;
}
