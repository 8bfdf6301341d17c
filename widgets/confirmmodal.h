// A framed yes/no dialog: title, separator, one line of text and a help line, answered
// with Y or N. The owner feeds keys in and polls IsDone and IsAccepted.
#pragma once

#include <memory>
#include <string>

#include "term/terminal.h"

namespace widgets {

using term::Attribute;

inline constexpr const char* confirmModalHelp = " (Y/y) Confirm. (N/n) Reject. ";

struct ConfirmModal {
  std::string id;
  std::string title;
  std::string text;
  int x = 0;
  int y = 0;
  int width = 0;   // the frame spans x .. x + width
  int height = 0;  // the frame spans y .. y + height
  bool showHelp = false;
  int cursor = 0;
  Attribute bg = 0;
  Attribute fg = 0;
  bool isDone = false;
  bool accepted = false;
  std::string value;
  bool isVisible = false;
  bool bordered = false;
  bool tabSkip = false;

  void SetTitle(std::string s) { title = std::move(s); }
  void SetText(std::string s) { text = std::move(s); }
  void Show() { isVisible = true; }
  bool IsDone() const { return isDone; }
  bool IsAccepted() const { return accepted; }
  // Empties title and text and resets the answer; visibility stays.
  void Clear();
  // Y/y accepts, N/n rejects; every other key changes nothing.
  bool HandleEvent(const term::Event& event);
  // Always draws, visible or not, frame first.
  void Draw(term::Terminal& t);
};

// An empty title becomes "Confirm?".
std::unique_ptr<ConfirmModal> CreateConfirmModal(std::string title, int x, int y, int width,
                                                 int height, Attribute fg, Attribute bg);

}  // namespace widgets
