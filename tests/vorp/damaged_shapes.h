// Small files of the damaged shapes every walk of nested buckets must end on: a bucket
// inside itself or its parent, a root beyond the end of the file, two buckets sharing a
// tree, a bucket a seek cannot find by its name, a short bucket value, a pair at the top
// level. Shared by the engine's tests, the tool's tests and the fuzzer's seed corpus.
#pragma once

#include <vector>

#include "tests/vorp/file_builder.h"

namespace vorp_test {

struct DamagedShape {
  const char* name;
  FileBuilder file;
};

std::vector<DamagedShape> damagedShapes();

}  // namespace vorp_test
