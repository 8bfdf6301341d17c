// The JSON that `vorp dump` writes, for callers other than the subcommand (the fuzz run).
#pragma once

#include "vorp/vorp.h"
#include "vorptool/io.h"
#include "vorptool/place.h"

namespace vorptool {

// The entries of place (and of every bucket in it) as the lines of a JSON array that is
// already open; closes it. A damaged file ends the array early with the walk's error.
vorp::Error writeEntries(Output& out, const Place& place);

}  // namespace vorptool
