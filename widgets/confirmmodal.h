// A framed yes/no dialog: title, separator, one line of text and a help line, answered
// with Y or N. The owner feeds keys in and polls IsDone and IsAccepted.
#pragma once

#include <memory>
#include <string>

#include "widgets/dialog.h"

namespace widgets {

inline constexpr const char* confirmModalHelp = " (Y/y) Confirm. (N/n) Reject. ";

struct ConfirmModal : Dialog {
  void SetText(std::string s) { text = std::move(s); }
  // Empties title and text and resets the answer; visibility stays.
  void Clear();
  // Y/y accepts, N/n rejects; every other key changes nothing.
  void HandleEvent(const term::Event& event) override;
  // Always draws, visible or not, frame first.
  void Draw(term::Terminal& t) override;
};

// An empty title becomes "Confirm?".
std::unique_ptr<ConfirmModal> CreateConfirmModal(std::string title, int x, int y, int width,
                                                 int height, Attribute fg, Attribute bg);

}  // namespace widgets
