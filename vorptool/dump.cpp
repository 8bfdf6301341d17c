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
#include "vorptool/json_write.h"
#include "vorptool/place.h"

namespace vorptool {

namespace {

void indent(Output& out, int depth) {
  char* o = out.reserve(size_t(depth) * 2);
  std::memset(o, ' ', size_t(depth) * 2);
  out.commit(size_t(depth) * 2);
}

// The entries of a place as the lines of a JSON array that is already open; closes it.
void entries(Output& out, const Place& place, int depth) {
  bool first = true;
  place.forEach([&](vorp::Bytes key, vorp::Bytes value) {
    out.write(first ? "\n" : ",\n");
    first = false;
    indent(out, depth + 1);
    out.write("{\"key\": ");
    writeJsonBytes(out, key);
    if (value.present()) {
      out.write(", \"value\": ");
      writeJsonBytes(out, value);
      out.put('}');
    } else {
      out.write(", \"bucket\": [");
      entries(out, Place(place.tx(), place.nested(key)), depth + 1);
      out.put('}');
    }
    return vorp::Error();
  });
  if (!first) {
    out.put('\n');
    indent(out, depth);
  }
  out.put(']');
}

}  // namespace

int dump(Run& r) {
  if (!r.parse()) return kUsage;
  return r.transact(Access::Read, [&](vorp::Tx& tx) {
    Reached at = reach(tx, {r.operands.begin() + 1, r.operands.end()});
    if (!at.error.empty()) return vorp::Error::make(at.error);
    r.io.out.write("{\"bucket\": [");
    entries(r.io.out, at.place, 0);
    r.io.out.write("}\n");
    return vorp::Error();
  });
}

}  // namespace vorptool
