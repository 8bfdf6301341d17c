// vorp stats FILE [-json]: how the file uses its pages, as lines or one JSON object.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "vorptool/command.h"
#include "vorptool/commands.h"

namespace vorptool {

namespace {

// A share with four decimals, so 3 of 4 gives 0.7500. A total of zero gives 0.0000, because 0.0 /
// 0.0 would print as nan, which JSON does not accept as a number.
std::string ratio(uint64_t used, uint64_t total) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", total ? double(used) / double(total) : 0.0);
  return buf;
}

void print(const vorp::TxStats& s, bool json, Output& out) {
  // Free and pending pages are left out here and reported on their own lines.
  const uint64_t inUse = s.metaPages + s.freelistPages + s.branchPages + s.leafPages + s.overflowPages;
  // One list feeds both output forms, so names and order cannot drift apart. Each value is already
  // decimal text.
  const std::vector<std::pair<const char*, std::string>> fields = {
      {"file_size", std::to_string(s.fileSize)},
      {"page_size", std::to_string(s.pageSize)},
      {"pages", std::to_string(s.pages)},
      {"pages_in_use", std::to_string(inUse)},
      {"pages_free", std::to_string(s.freePages)},
      {"pages_pending", std::to_string(s.pendingPages)},
      {"meta_pages", std::to_string(s.metaPages)},
      {"freelist_pages", std::to_string(s.freelistPages)},
      {"branch_pages", std::to_string(s.branchPages)},
      {"leaf_pages", std::to_string(s.leafPages)},
      {"overflow_pages", std::to_string(s.overflowPages)},
      {"depth", std::to_string(s.depth)},
      {"buckets_inline", std::to_string(s.inlineBuckets)},
      {"buckets_paged", std::to_string(s.pagedBuckets)},
      {"pairs", std::to_string(s.pairs)},
      {"key_bytes", std::to_string(s.keyBytes)},
      {"value_bytes", std::to_string(s.valueBytes)},
      {"leaf_fill", ratio(s.leafBytesUsed, s.leafBytesTotal)},
      {"branch_fill", ratio(s.branchBytesUsed, s.branchBytesTotal)},
  };
  if (json) {
    out.put('{');
    for (size_t i = 0; i < fields.size(); i++) {
      // The comma goes before each field except the first. Values stay unquoted as JSON numbers,
      // and the fixed names need no escaping.
      out.write(std::string(i ? ", " : "") + "\"" + fields[i].first + "\": " + fields[i].second);
    }
    out.write("}\n");
  } else {
    for (const auto& [name, value] : fields) {
      std::string label = name;
      // Pads to a column of 16; the longest names have 14 characters, so two spaces remain. A name
      // over 16 would be cut.
      label.resize(16, ' ');
      out.write(label + value + "\n");
    }
  }
}

}  // namespace

int stats(Run& r) {
  if (!r.parse()) return kUsage;
  return r.transact(Access::Read, [&](vorp::Tx& tx) {
    print(tx.Stats(), r.on("json"), r.io.out);
    return vorp::Error();
  });
}

}  // namespace vorptool
