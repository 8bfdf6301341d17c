// What both dialogs are: a frame at x, y of width x height in fg on bg with a title, a line
// of text and a help line, shown or hidden, answered or not. The owner feeds keys in and
// reads the outcome.
#pragma once

#include <string>
#include <utility>

#include "term/terminal.h"

namespace widgets {

using term::Attribute;

// Where a dialog stands after a key: still open, or answered one way or the other.
enum class DialogOutcome { open, accepted, rejected };

struct Dialog {
  virtual ~Dialog() = default;
  // One key or paste.
  virtual void HandleEvent(const term::Event& event) = 0;
  virtual void Draw(term::Terminal& t) = 0;

  std::string title;
  std::string text;
  int x = 0;
  int y = 0;
  int width = 0;   // the frame spans x .. x + width
  int height = 0;  // the frame spans y .. y + height
  bool showHelp = false;
  Attribute bg = 0;
  Attribute fg = 0;
  bool isDone = false;
  bool isAccepted = false;  // how it was answered, once done
  bool isVisible = false;
  bool bordered = false;

  void SetTitle(std::string s) { title = std::move(s); }
  void Show() { isVisible = true; }
  bool IsDone() const { return isDone; }
  bool IsAccepted() const { return isAccepted; }
  DialogOutcome Outcome() const {
    return !isDone      ? DialogOutcome::open
           : isAccepted ? DialogOutcome::accepted
                        : DialogOutcome::rejected;
  }

  // The frame and its colours, as the Create functions set them.
  void place(int atX, int atY, int w, int h, Attribute foreground, Attribute background) {
    x = atX;
    y = atY;
    width = w;
    height = h;
    fg = foreground;
    bg = background;
  }
};

}  // namespace widgets
