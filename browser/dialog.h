// The browser's one open dialog: its widget and the mode it stands for. Closing a dialog
// drops it, so the mode can never name a dialog that is not there.
#pragma once

#include <memory>
#include <string>

#include "browser/mode.h"
#include "widgets/confirmmodal.h"
#include "widgets/inputmodal.h"

class BrowserDialog {
 public:
  // A text dialog (mode takes a text) or the yes/no confirmation, with the text the answer
  // goes on with (the new key a replacement asks about).
  BrowserDialog(BrowserMode mode, std::unique_ptr<widgets::InputModal> input);
  BrowserDialog(BrowserMode mode, std::unique_ptr<widgets::ConfirmModal> confirm,
                std::string subject = "");

  BrowserMode mode() const { return mode_; }
  // One key: Enter or Y accepts, Esc or N rejects (the widgets decide), every other key
  // stays with the dialog.
  widgets::DialogOutcome feed(const term::Event& event);
  // A paste goes into a text dialog's field; false (nothing done) for the confirmation.
  bool paste(const term::Event& event);
  // The text typed; the subject for the confirmation.
  std::string text() const { return input_ ? input_->GetValue() : subject_; }
  // Places what the widget's texts move (the text dialog's field); before each draw.
  void layout() const {
    if (input_) input_->Layout();
  }
  void draw(term::Terminal& t) const { widget_->Draw(t); }

  // The widget, for what the screen sets up after opening it and for tests; none when the
  // dialog is of the other kind.
  widgets::InputModal* input() const { return input_; }
  widgets::ConfirmModal* confirm() const { return confirm_; }

 private:
  BrowserMode mode_;
  std::unique_ptr<widgets::Dialog> widget_;
  widgets::InputModal* input_ = nullptr;  // widget_, when it takes text
  widgets::ConfirmModal* confirm_ = nullptr;
  std::string subject_;
};
