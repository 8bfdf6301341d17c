/*
 * Tries the copy and turns each outcome, refusal and failure included, into one line of text for
 * the caller to show.
 */
#include "widgets/clipboard.h"

#include "term/osc52.h"

namespace widgets {

std::string copyToClipboard(term::Terminal& t, std::string_view bytes) {
  // Exactly the limit still passes.
  if (bytes.size() > term::clipboardLimit)
    return "Not copied: " + std::to_string(bytes.size()) + " bytes is more than terminals take (" +
           std::to_string(term::clipboardLimit) + ")";
  if (const vorp::Error e = t.setClipboard(bytes)) return "Not copied: " + e.message();
  return "Copied " + std::to_string(bytes.size()) + " bytes";
}

}  // namespace widgets
