// The help page: the program name as a banner and the keyboard commands in two columns,
// with a block of up to three rows per column below them (the finding keys on the left,
// the viewing keys on the right), and below that, after a blank row, the keys added since
// (more movement on the left, the fields' editing keys on the right) in as many rows as
// fit above the hint. The lines come from the screen that opens it. Where a line is left
// out or cut at an edge, the lowest row left blank says how to see them all.
// Any key returns to the browser.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "shell/key_help.h"
#include "shell/screen.h"

class AboutScreen : public Screen {
 public:
  // lines in the order they are listed, each in its list.
  AboutScreen(term::Terminal& t, const std::vector<HelpLine>& lines);

  void drawScreen(Style style) override;
  ScreenIndex handleKeyEvent(const term::Event& event) override;
  void performLayout() override {}

  // One command list with its top-left corner at (x, y): keys right-aligned in six
  // cells, descriptions from x + 8, a blank row after the fourth and the sixth entry.
  void drawCommandsAtPoint(std::span<const HelpLine> commands, int x, int y, Style style);

 private:
  // One command at row y: its keys end in the sixth cell from x (longer ones reach to the
  // left of x), its description from x + 8. Counts it when all of it is on the grid above
  // the hint row.
  void drawCommand(const HelpLine& command, int x, int y, Style style);
  void markRow(int y);
  // The first rows commands, one a row from (x, y), without blank rows.
  void drawCommandRows(std::span<const HelpLine> commands, int x, int y, int rows, Style style);

  const std::vector<HelpLine>& list(HelpList l) const { return lists_[static_cast<size_t>(l)]; }

  term::Terminal& term_;
  std::vector<HelpLine> lists_[6];  // by HelpList
  // Of the draw under way: the rows something was drawn on, the commands shown whole.
  std::vector<bool> usedRows_;
  size_t shownCommands_ = 0;
};

inline constexpr const char* aboutTitle = "Dunskip";
inline constexpr const char* aboutExitHint = "Press any key to return to browser";
// Where the page cannot show every key: the browser's key that lists them all.
inline constexpr const char* aboutAllKeysHint = "H: all keys";

// The two banners (seven lines each, spaces transparent). The block's left column, under
// the movement list, has room for descriptions of twelve cells.
std::span<const std::string_view> wideBanner();
std::span<const std::string_view> narrowBanner();
