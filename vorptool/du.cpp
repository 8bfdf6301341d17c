// vorp du FILE [BUCKET...] [-d N] [-h] [-json]: the size on disk and the pairs of every
// bucket below the file or a bucket, down to N levels, largest first; for the file, its
// free pages last.
#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "base/byte_size.h"
#include "vorptool/command.h"
#include "vorptool/commands.h"
#include "vorptool/json_write.h"
#include "vorptool/place.h"

namespace vorptool {

namespace {

// One bucket of the listing with its subtree's size; its listed children below it.
struct Entry {
  std::vector<std::string> names;  // from the top level
  vorp::SubtreeSize size;
  std::vector<Entry> children;
};

vorp::Error walked(vorp::SizeWalk& walk, vorp::SubtreeSize& into) {
  while (!walk.Step(SIZE_MAX)) {
  }
  into = walk.Size();
  return walk.Err();
}

// The entry of bucket b (nullptr: the top level) with levels more below it. Above the last
// level a bucket's own tree is read and its children's subtrees added, so no page is read
// twice.
vorp::Error measure(vorp::Tx& tx, vorp::Bucket* b, int levels, Entry& e) {
  if (levels == 0) {
    vorp::SizeWalk walk(tx, b);
    return walked(walk, e.size);
  }
  vorp::SizeWalk own(tx, b, vorp::SizeReach::ownTree);
  if (vorp::Error err = walked(own, e.size)) return err;
  vorp::Bucket* at = b ? b : tx.Root();
  std::vector<std::string> names;
  if (vorp::Error err = at->ForEach([&](vorp::Bytes key, vorp::Bytes value) {
        if (value.absent()) names.push_back(key.str());
        return vorp::Error();
      }))
    return err;
  for (const std::string& name : names) {
    vorp::Bucket* child = at->Nested(vorp::Bytes::of(name));
    if (!child) continue;  // a name the engine cannot open (a damaged file)
    Entry c{e.names, {}, {}};
    c.names.push_back(name);
    if (vorp::Error err = measure(tx, child, levels - 1, c)) return err;
    e.size.addChild(c.size);
    e.children.push_back(std::move(c));
  }
  std::stable_sort(e.children.begin(), e.children.end(), [](const Entry& x, const Entry& y) {
    return x.size.bytes != y.size.bytes ? x.size.bytes > y.size.bytes : x.size.pairs > y.size.pairs;
  });
  return vorp::Error();
}

struct Printer {
  Output& out;
  bool human;
  bool json;
  bool first = true;

  void line(const Entry& e, const std::string& shown) {
    if (json) {
      out.write(first ? "[\n" : ",\n");
      first = false;
      out.write("{\"path\": [");
      for (size_t i = 0; i < e.names.size(); i++) {
        if (i) out.write(", ");
        writeJsonBytes(out, vorp::Bytes::of(e.names[i]));
      }
      const vorp::SubtreeSize& s = e.size;
      out.write("], \"bytes\": " + std::to_string(s.bytes) + ", \"pairs\": " +
                std::to_string(s.pairs) + ", \"buckets\": " + std::to_string(s.buckets) +
                ", \"branch_pages\": " + std::to_string(s.branchPages) +
                ", \"leaf_pages\": " + std::to_string(s.leafPages) + ", \"overflow_pages\": " +
                std::to_string(s.overflowPages) + ", \"key_bytes\": " + std::to_string(s.keyBytes) +
                ", \"value_bytes\": " + std::to_string(s.valueBytes) + "}");
      return;
    }
    out.write(human ? base::humanBytes(e.size.bytes) : std::to_string(e.size.bytes));
    out.put('\t');
    out.write(std::to_string(e.size.pairs));
    out.put('\t');
    out.write(shown);
    out.put('\n');
  }

  // The listed buckets below e, each before its own children.
  void below(const Entry& e) {
    for (const Entry& c : e.children) {
      line(c, shownPath(c.names));
      below(c);
    }
  }

  // The file's free pages, which only a compacted copy gives back: a line after the total.
  void free(const vorp::FreeSpace& f) {
    if (json) {
      out.write(first ? "[\n" : ",\n");
      first = false;
      out.write("{\"free_pages\": " + std::to_string(f.pages) +
                ", \"bytes\": " + std::to_string(f.bytes) + "}");
      return;
    }
    out.write((human ? base::humanBytes(f.bytes) : std::to_string(f.bytes)) + "\t0\t(" +
              std::to_string(f.pages) + " free pages; vorp compact gives them back)\n");
  }

  void end() {
    if (json) out.write(first ? "[]\n" : "\n]\n");
  }
};

}  // namespace

int du(Run& r) {
  if (!r.parse()) return kUsage;
  int levels = 1;
  const std::string& d = r.value("d");
  if (auto [end, ec] = std::from_chars(d.data(), d.data() + d.size(), levels);
      ec != std::errc() || end != d.data() + d.size() || levels < 0) {
    r.io.err << "invalid value \"" << d << "\" for flag -d: a number of levels (0 or more)\n"
             << r.usage();
    return kUsage;
  }
  return r.transact(Access::Read, [&](vorp::Tx& tx) {
    const std::vector<std::string> names(r.operands.begin() + 1, r.operands.end());
    Reached at = reach(tx, names);
    if (!at.error.empty()) return vorp::Error::make(at.error);
    Entry top{names, {}, {}};
    if (vorp::Error err = measure(tx, at.place.bucket(), levels, top)) return err;
    Printer p{r.io.out, r.on("h"), r.on("json")};
    p.below(top);
    // The start last, as a total: the bucket's path, or the file's name for the top level.
    p.line(top, names.empty() ? r.operands[0] : shownPath(names));
    if (names.empty()) p.free(tx.Free());
    p.end();
    return vorp::Error();
  });
}

}  // namespace vorptool
