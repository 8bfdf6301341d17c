// The browser's message line: one text, shown until its time-out has passed by the line's
// clock or the next text replaces it; an empty line shows the idle text (the help hint).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

class MessageLine {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // How long a message shows unless told otherwise.
  static constexpr std::chrono::nanoseconds defaultTimeout = std::chrono::seconds(2);

  const std::string& text() const { return text_; }
  // Whether the text goes after its time-out.
  bool expires() const { return timeout_.count() > 0; }
  void show(std::string text) { show(std::move(text), defaultTimeout); }
  // A timeout of zero or below never expires.
  void show(std::string text, std::chrono::nanoseconds timeout) {
    text_ = std::move(text);
    shown_ = clock_();
    timeout_ = timeout;
  }
  void clear() {
    text_.clear();
    timeout_ = std::chrono::nanoseconds(-1);
  }
  // The clock that texts expire by (the steady clock unless replaced).
  void setClock(Clock clock) { clock_ = std::move(clock); }

  // Before a draw: an empty line takes idle, for good; an expired text goes (that draw
  // shows no message, the next one idle).
  void settle(std::string_view idle) {
    if (text_.empty())
      show(std::string(idle), std::chrono::nanoseconds(-1));
    else if (expires() && clock_() - shown_ > timeout_)
      clear();
  }

 private:
  std::string text_;
  std::chrono::nanoseconds timeout_{0};
  std::chrono::steady_clock::time_point shown_{};
  Clock clock_ = [] { return std::chrono::steady_clock::now(); };
};
