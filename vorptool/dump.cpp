// vorp dump FILE [BUCKET...]: the whole file or one bucket as JSON, every entry on a line
// of its own so that two dumps compare well with diff:
//   {"bucket": [
//     {"key": "a", "value": "1"},
//     {"key": "b", "bucket": [
//       {"key": {"base64": "/w=="}, "value": ""}
//     ]},
//     {"key": "e", "bucket": []}
//   ]}
#include <cstring>

#include "vorptool/command.h"
#include "vorptool/commands.h"
#include "vorptool/dump.h"
#include "vorptool/json_write.h"
#include "vorptool/place.h"

namespace vorptool {

namespace {

void indent(Output& out, size_t depth) {
  char* o = out.reserve(depth * 2);
  std::memset(o, ' ', depth * 2);
  out.commit(depth * 2);
}

}  // namespace

vorp::Error writeEntries(Output& out, const Place& place) {
  // The engine's walk keeps one level a bucket on the heap: nesting of any depth.
  vorp::BucketWalk walk(place.tx(), place.bucket());
  bool first = true;  // no entry yet in the array open last
  for (;;) {
    const vorp::BucketWalk::Step step = walk.Next();
    if (step == vorp::BucketWalk::Step::End) break;
    if (step == vorp::BucketWalk::Step::Leave) {
      if (!first) {
        out.put('\n');
        indent(out, walk.Depth() + 1);
      }
      out.write("]}");
      first = false;
      continue;
    }
    out.write(first ? "\n" : ",\n");
    indent(out, walk.Depth() + 1);
    out.write("{\"key\": ");
    writeJsonBytes(out, walk.Key());
    if (step == vorp::BucketWalk::Step::Pair) {
      out.write(", \"value\": ");
      writeJsonBytes(out, walk.Value());
      out.put('}');
      first = false;
    } else {
      out.write(", \"bucket\": [");
      first = true;
    }
  }
  if (walk.Err()) return walk.Err();
  if (!first) out.put('\n');
  out.put(']');
  return vorp::Error();
}

int dump(Run& r) {
  if (!r.parse()) return kUsage;
  return r.transact(Access::Read, [&](vorp::Tx& tx) {
    Reached at = reach(tx, {r.operands.begin() + 1, r.operands.end()});
    if (!at.error.empty()) return vorp::Error::make(at.error);
    r.io.out.write("{\"bucket\": [");
    if (vorp::Error err = writeEntries(r.io.out, at.place)) return err;
    r.io.out.write("}\n");
    return vorp::Error();
  });
}

}  // namespace vorptool
