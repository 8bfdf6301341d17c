// A framed dialog around one InputField: title, separator, optional text, the field and
// a help line. Enter (or a line feed, which is how an Enter typed ahead of the program
// arrives) accepts, Esc cancels; a paste only ever goes into the field. The owner feeds
// events in and polls IsDone.
#pragma once

#include <memory>
#include <string>

#include "widgets/dialog.h"
#include "widgets/inputfield.h"

namespace widgets {

inline constexpr const char* inputModalHelp = " (ENTER) to Accept. (ESC) to Cancel. ";

struct InputModal : Dialog {
  std::unique_ptr<InputField> input;
  bool inputSelected = false;

  void SetValue(std::string s) { input->SetValue(std::move(s)); }
  const std::string& GetValue() const { return input->GetValue(); }
  // Empties title, text and value and hides the dialog; isAccepted stays.
  void Clear();
  // Enter accepts and Esc cancels, both finishing the dialog (Enter in a focused multi-line
  // field breaks the line instead); other keys and pastes go to the field.
  void HandleEvent(const term::Event& event) override;
  // Places the field under the title and the text, or right under the frame's top when
  // there are neither: after a change to either, before the next draw.
  void Layout();
  // Draws only while visible, where Layout put the field.
  void Draw(term::Terminal& t) override;
};

std::unique_ptr<InputModal> CreateInputModal(std::string title, int x, int y, int width,
                                             int height, Attribute fg, Attribute bg);

}  // namespace widgets
