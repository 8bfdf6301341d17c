// A framed dialog around one InputField: title, separator, optional text, the field and
// a help line. Enter (or a line feed, which is how an Enter typed ahead of the program
// arrives) accepts, Esc cancels; a paste only ever goes into the field. The owner feeds
// events in and polls IsDone.
#pragma once

#include <memory>
#include <string>

#include "term/terminal.h"
#include "widgets/inputfield.h"

namespace widgets {

inline constexpr const char* inputModalHelp = " (ENTER) to Accept. (ESC) to Cancel. ";

struct InputModal {
  std::string id;
  std::string title;
  std::string text;
  std::unique_ptr<InputField> input;
  int x = 0;
  int y = 0;
  int width = 0;   // the frame spans x .. x + width
  int height = 0;  // the frame spans y .. y + height
  bool showHelp = false;
  int cursor = 0;
  Attribute bg = 0;
  Attribute fg = 0;
  bool isDone = false;
  bool isAccepted = false;
  bool isVisible = false;
  bool bordered = false;
  bool tabSkip = false;
  bool inputSelected = false;

  void SetTitle(std::string s) { title = std::move(s); }
  void SetValue(std::string s) { input->SetValue(std::move(s)); }
  const std::string& GetValue() const { return input->GetValue(); }
  void Show() { isVisible = true; }
  bool IsDone() const { return isDone; }
  // Empties title, text and value and hides the dialog; isAccepted stays.
  void Clear();
  // Always true.
  bool HandleEvent(const term::Event& event);
  // Draws only while visible.
  void Draw(term::Terminal& t);
};

std::unique_ptr<InputModal> CreateInputModal(std::string title, int x, int y, int width,
                                             int height, Attribute fg, Attribute bg);

}  // namespace widgets
