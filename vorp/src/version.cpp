/*
 * Gives callers the library's version text, fixed when it is built.
 */
#include "vorp/version.h"

namespace vorp {

std::string_view Version() { return VORP_VERSION_STRING; }

}  // namespace vorp
