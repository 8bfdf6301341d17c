// What the go-to dialog's text names, read straight on the engine in one read transaction.
//
// A text without a separator is a key sought in the bucket at the cursor: the first entry
// at or after it. A text with separators ("→", "->" or "/", spaces around them optional)
// is a path from the top level whose last name is sought in the bucket the others name.
// Since a name may itself hold a separator, every split of the text is a candidate: the
// one whose names lead through existing buckets wins, one that names an entry exactly
// before one that only seeks (and only a last name without a separator is sought), the
// split into more names before fewer. A text naming an entry of the cursor's bucket
// exactly, separators and all, comes after the exact paths and before the sought ones.
#pragma once

#include <string_view>

#include "model/tree.h"

namespace vorp {
class Tx;
}

enum class GoToOutcome {
  Found,     // path is the entry to go to
  NotFound,  // the buckets exist, but nothing is at or after the last name
  NoPath,    // a text with separators whose names lead through no existing buckets
};

struct GoToResult {
  GoToOutcome outcome = GoToOutcome::NotFound;
  Path path;
};

GoToResult goToTarget(vorp::Tx& tx, const Path& bucket, std::string_view text);
