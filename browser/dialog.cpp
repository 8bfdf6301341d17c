/*
 * Passes events to the one widget the dialog owns, keeping a typed pointer to it so that pastes
 * reach text dialogs only.
 */
#include "browser/dialog.h"

BrowserDialog::BrowserDialog(BrowserMode mode, std::unique_ptr<widgets::InputModal> input)
    : mode_(mode), input_(input.get()) {
  // input_ was taken from the pointer before this move empties it.
  widget_ = std::move(input);
}

BrowserDialog::BrowserDialog(BrowserMode mode, std::unique_ptr<widgets::ConfirmModal> confirm,
                             std::string subject)
    : mode_(mode), confirm_(confirm.get()), subject_(std::move(subject)) {
  widget_ = std::move(confirm);
}

widgets::DialogOutcome BrowserDialog::feed(const term::Event& event) {
  widget_->HandleEvent(event);
  return widget_->Outcome();
}

bool BrowserDialog::paste(const term::Event& event) {
  if (!input_) return false;
  input_->HandleEvent(event);
  return true;
}
