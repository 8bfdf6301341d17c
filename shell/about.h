// The help page: the program name as a banner and the keyboard commands in two columns,
// with a block of up to three rows per column below them (the finding keys on the left,
// the viewing keys on the right).
// Any key returns to the browser.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "shell/screen.h"

struct Command {
  std::string key;
  std::string description;
};

class AboutScreen : public Screen {
 public:
  explicit AboutScreen(term::Terminal& t) : term_(t) {}

  void drawScreen(Style style) override;
  ScreenIndex handleKeyEvent(const term::Event& event) override;
  void performLayout() override {}

  // One command list with its top-left corner at (x, y): keys right-aligned in six
  // cells, descriptions from x + 8, a blank row after the fourth and the sixth entry.
  void drawCommandsAtPoint(std::span<const Command> commands, int x, int y, Style style);

 private:
  term::Terminal& term_;
};

inline constexpr const char* aboutTitle = "Dunskip";
inline constexpr const char* aboutExitHint = "Press any key to return to browser";

// The two command lists, the two columns of the block below them (finding on the left,
// viewing on the right), and the two banners (seven lines each, spaces transparent). The
// block's left column, under the movement list, has room for descriptions of twelve cells.
std::span<const Command> movementCommands();
std::span<const Command> editingCommands();
std::span<const Command> findingCommands();
std::span<const Command> viewingCommands();
std::span<const std::string_view> wideBanner();
std::span<const std::string_view> narrowBanner();
