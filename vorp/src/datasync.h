// Data flush of the database file.
#pragma once

#include "vorp/errors.h"

namespace vorp {

class Sys;

Error fdatasync(Sys& sys, int fd);

}  // namespace vorp
