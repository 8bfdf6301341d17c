/*
 * Joins names around a separator and cuts a text at it again; nothing is escaped, so a name that
 * holds the separator comes back as several.
 */
#include "base/path.h"

namespace base {

std::string joinPath(std::span<const std::string> names, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) out += sep;
    out += names[i];
  }
  return out;
}

std::vector<std::string> splitPath(std::string_view text, std::string_view sep) {
  std::vector<std::string> names;
  // sep must not be empty: at moves on by its length.
  for (size_t at = 0;;) {
    const size_t next = text.find(sep, at);
    if (next == std::string_view::npos) {
      names.emplace_back(text.substr(at));
      return names;
    }
    names.emplace_back(text.substr(at, next - at));
    at = next + sep.size();
  }
}

}  // namespace base
