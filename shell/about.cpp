/*
 * Draws a fixed key reference page and keeps track, while drawing, of what did not fit. The
 * constructor sorts the given lines into lists_ by their HelpList value. drawScreen then works
 * from the top down, each vertical position derived from the one above it: banner or title, the
 * two main lists, the block under them, the newer keys. The drawing helpers record into usedRows_
 * and shownCommands_ as they go, so the check for hidden commands has to come after the last list.
 */
#include "shell/about.h"

#include <algorithm>
#include <array>

#include "base/utf8.h"
#include "widgets/util.h"

namespace {

constexpr int kListRows = 10;  // eight commands with their two blank rows
constexpr int kExtraRows = 3;  // the rows of a column of the block below the lists

constexpr std::array<std::string_view, 7> wide = {
    "         _                                           _            ___              ",
    "        | |                                         | |     _    |___|             ",
    " _______| |   _       _    _________    _________   | |____| |    ___    _________ ",
    "|   ___   |  | |     | |  |   ___   |  |   ______|  |      __|   |   |  |   ___   |",
    "|  |___|  |  | |_____| |  |  |   |  |  |______   |  |  __  |__   |   |  |  |___|  |",
    "|_________|  |_________|  |__|   |__|  |_________|  |_|  |____|  |___|  |   ______|",
    "                                                                        |__|       ",
};

constexpr std::array<std::string_view, 7> narrow = {
    "     _                           _       _         ",
    "    | |                         | |  _  |_|        ",
    " ___| |  _   _   _____   _____  | |_| |  _   _____ ",
    "|  _  | | | | | |  _  | |  ___| |    _| | | |  _  |",
    "| |_| | | |_| | | | | | |___  | |  _  | | | | |_| |",
    "|_____| |_____| |_| |_| |_____| |_| |_| |_| |  ___|",
    "                                            |_|    ",
};

// The characters (code points, not bytes) of text.
int charCount(const std::string& text) {
  int chars = 0;
  // decodeUtf8 moves pos past the character it read, so chars goes up once per code point: "h,←"
  // counts 3 although it takes five bytes.
  for (size_t pos = 0; pos < text.size(); ++chars) base::decodeUtf8(text, pos);
  return chars;
}

// Right-aligns text in a field of width characters.
std::string padLeftChars(const std::string& text, int width) {
  const int chars = charCount(text);
  return std::string(chars < width ? static_cast<size_t>(width - chars) : 0, ' ') + text;
}

}  // namespace

std::span<const std::string_view> wideBanner() { return wide; }
std::span<const std::string_view> narrowBanner() { return narrow; }

AboutScreen::AboutScreen(term::Terminal& t, const std::vector<HelpLine>& lines) : term_(t) {
  // The enum value is the index, so lists_ needs a slot for each HelpList enumerator.
  for (const HelpLine& l : lines) lists_[static_cast<size_t>(l.list)].push_back(l);
}

// The event is not looked at, so whatever is passed in leads back to the browser.
ScreenIndex AboutScreen::handleKeyEvent(const term::Event&) { return ScreenIndex::browser; }

void AboutScreen::drawScreen(Style style) {
  const term::Size size = term_.size();
  const int w = size.width, h = size.height;
  const auto banner = w >= 100 ? wideBanner() : narrowBanner();
  // The lists hang from the banner's left edge. At 80 columns the narrow banner's 51 cells give
  // (80 - 51) / 2 = 14, which puts the editing list at 34.
  const int startX = (w - static_cast<int>(banner[0].size())) / 2;
  int startY = (h - 14) / 2 - 2;
  // A negative height must not reach size_t, where it would become a huge row count.
  usedRows_.assign(static_cast<size_t>(std::max(h, 0)), false);
  shownCommands_ = 0;

  // On 20 rows or fewer a title in row 0 replaces the banner, so the lists can start at row 2. The
  // 7 is the length of aboutTitle and has to change with it.
  if (h <= 20) {
    widgets::DrawStringAtPoint(term_, aboutTitle, (w - 7) / 2, 0, style.titleFg, style.titleBg);
    markRow(0);
    startY = 0;
  } else {
    if (h < 25) startY = 0;
    for (size_t row = 0; row < banner.size(); ++row) {
      const std::string_view line = banner[row];
      markRow(startY + static_cast<int>(row));
      for (size_t col = 0; col < line.size(); ++col) {
        if (line[col] == ' ') continue;  // spaces are transparent
        term_.setCell(startX + static_cast<int>(col), startY + static_cast<int>(row),
                      static_cast<unsigned char>(line[col]), style.defaultFg, style.defaultBg);
      }
    }
    // The banner takes seven rows: on a 24-row terminal it fills rows 0 to 6 and the lists start
    // at row 9.
    startY += 7;
  }

  const int listTop = startY + 2;
  drawCommandsAtPoint(list(HelpList::movement), startX, listTop, style);
  drawCommandsAtPoint(list(HelpList::editing), startX + 20, listTop, style);
  // Below the lists after a blank row, or right below them when only that keeps the block
  // off the hint row; left out when even that would reach it. The finding keys stand under
  // the movement list, the viewing keys under the editing list.
  int extraTop = listTop + kListRows + 1;
  // Row h - 1 belongs to the exit hint. With 28 rows the lists start at 14 and the block would
  // start at 25, but 25 + 3 is past 27, so it moves up to 24 and just fits.
  if (extraTop + kExtraRows > h - 1) extraTop = listTop + kListRows;
  if (extraTop + kExtraRows <= h - 1) {
    drawCommandsAtPoint(list(HelpList::finding), startX, extraTop, style);
    drawCommandsAtPoint(list(HelpList::viewing), startX + 20, extraTop, style);
    const size_t blockRows =
        std::max({static_cast<size_t>(kExtraRows), list(HelpList::finding).size(),
                  list(HelpList::viewing).size()});
    // With 20 rows and blocks of three, extraTop is 13 and moreTop 17, which leaves 19 - 17 = 2
    // rows. With 24 rows the count comes out as -1 and drawCommandRows draws nothing.
    const int moreTop = extraTop + static_cast<int>(blockRows) + 1;
    drawCommandRows(list(HelpList::moreMovement), startX, moreTop, h - 1 - moreTop, style);
    drawCommandRows(list(HelpList::fieldEditing), startX + 20, moreTop, h - 1 - moreTop, style);
  }
  size_t commands = 0;
  for (const std::vector<HelpLine>& l : lists_) commands += l.size();
  // The total includes lists skipped above, so a list left out for lack of height also brings up
  // the hint.
  if (shownCommands_ < commands) {
    // Searches upwards from the row above the exit hint; blank rows inside the lists qualify too.
    // The offset of 1 is dropped on a grid without rows, where it would step past rend. The
    // distance to rend, less one, turns the iterator back into a row number.
    const auto freeRow = std::find(usedRows_.rbegin() + (h > 0 ? 1 : 0), usedRows_.rend(), false);
    if (freeRow != usedRows_.rend())
      widgets::DrawStringAtPoint(
          term_, aboutAllKeysHint,
          (w - static_cast<int>(std::string_view(aboutAllKeysHint).size())) / 2,
          static_cast<int>(usedRows_.rend() - freeRow) - 1, style.defaultFg, style.defaultBg);
  }
  // 34 is the length of aboutExitHint; the two must change together.
  widgets::DrawStringAtPoint(term_, aboutExitHint, (w - 34) / 2, h - 1, style.titleFg,
                             style.titleBg);
}

void AboutScreen::drawCommandsAtPoint(std::span<const HelpLine> commands, int x, int y,
                                      Style style) {
  int row = y;
  for (size_t i = 0; i < commands.size(); ++i) {
    drawCommand(commands[i], x, row, style);
    ++row;
    // Eight commands take offsets 0-3, 5-6 and 8-9, the ten rows kListRows reserves; a ninth would
    // land on offset 11, where the block below starts.
    if (i > 2 && i % 2 == 1) ++row;
  }
}

void AboutScreen::markRow(int y) {
  // List positions are not clipped before drawing, so rows off the grid arrive here and are
  // ignored rather than used as an index.
  if (y >= 0 && y < static_cast<int>(usedRows_.size())) usedRows_[static_cast<size_t>(y)] = true;
}

void AboutScreen::drawCommand(const HelpLine& command, int x, int y, Style style) {
  // Eight characters of keys at x = 14 start at 12 and end at 19, the same column where shorter
  // keys end.
  const int longer = std::max(charCount(command.keys) - 6, 0);
  const term::Size size = term_.size();
  markRow(y);
  // Only the count depends on this test; the text is drawn either way. Widths are taken as one
  // cell per code point.
  if (y >= 0 && y < size.height - 1 && x - longer >= 0 &&
      x + 8 + charCount(command.description) <= size.width)
    ++shownCommands_;
  widgets::DrawStringAtPoint(term_, padLeftChars(command.keys, 6), x - longer, y, style.defaultFg,
                             style.defaultBg);
  widgets::DrawStringAtPoint(term_, command.description, x + 8, y, style.defaultFg,
                             style.defaultBg);
}

void AboutScreen::drawCommandRows(std::span<const HelpLine> commands, int x, int y, int rows,
                                  Style style) {
  // Commands cut off by rows never reach drawCommand, so they stay uncounted and the all-keys hint
  // appears.
  for (size_t i = 0; i < commands.size() && static_cast<int>(i) < rows; ++i)
    drawCommand(commands[i], x, y + static_cast<int>(i), style);
}
