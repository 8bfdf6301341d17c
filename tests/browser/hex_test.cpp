// The hex view: the dump itself, line for line as `hexdump -C` prints it, and 'v' in the
// detail pane.
#include "tests/browser/fixture.h"
#include "widgets/hex_dump.h"

namespace browser_test {
namespace {

std::string dumpAll(std::string_view data) {
  std::string out;
  widgets::HexDump hex(data);
  while (std::optional<std::string> line = hex.next()) out += *line + "\n";
  return out;
}

// Empty data prints nothing, not even the closing offset. In the 100 zero bytes, six full lines
// cover 96: the first is printed, the other five become "*", and the last four bytes follow at
// 0x60 before the total, 0x64. The last case shows that a line is compared only with the one
// before it: the line at 0x30 equals the first, yet is printed because the line at 0x20 starts
// with "b".
TEST(HexDump, PrintsWhatHexdumpDashCPrints) {
  struct Case {
    std::string data;
    std::string dump;
  } cases[] = {
      {"", ""},
      {"hello world\n",
       "00000000  68 65 6c 6c 6f 20 77 6f  72 6c 64 0a              |hello world.|\n"
       "0000000c\n"},
      {"abcdefgh",
       "00000000  61 62 63 64 65 66 67 68                           |abcdefgh|\n"
       "00000008\n"},
      {"abcdefghijklmnopq",
       "00000000  61 62 63 64 65 66 67 68  69 6a 6b 6c 6d 6e 6f 70  |abcdefghijklmnop|\n"
       "00000010  71                                                |q|\n"
       "00000011\n"},
      {std::string("\x00\x1f \x7e\x7f\x80\xff", 7),
       "00000000  00 1f 20 7e 7f 80 ff                              |.. ~...|\n"
       "00000007\n"},
      // Runs of equal lines become one "*"; a last partial line is printed even if equal.
      {std::string(100, '\0'),
       "00000000  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  |................|\n"
       "*\n"
       "00000060  00 00 00 00                                       |....|\n"
       "00000064\n"},
      {std::string(48, 'z'),
       "00000000  7a 7a 7a 7a 7a 7a 7a 7a  7a 7a 7a 7a 7a 7a 7a 7a  |zzzzzzzzzzzzzzzz|\n"
       "*\n"
       "00000030\n"},
      {std::string(32, 'a') + "b" + std::string(15, 'a') + std::string(16, 'a'),
       "00000000  61 61 61 61 61 61 61 61  61 61 61 61 61 61 61 61  |aaaaaaaaaaaaaaaa|\n"
       "*\n"
       "00000020  62 61 61 61 61 61 61 61  61 61 61 61 61 61 61 61  |baaaaaaaaaaaaaaa|\n"
       "00000030  61 61 61 61 61 61 61 61  61 61 61 61 61 61 61 61  |aaaaaaaaaaaaaaaa|\n"
       "00000040\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(dumpAll(c.data), c.dump) << c.data;
}

class HexView : public BrowserTest {
 protected:
  // Rows first .. last of the detail pane from column x, without trailing blanks.
  std::vector<std::string> pane(int x, int first, int last) const {
    std::vector<std::string> out;
    // The trimmed row must reach column x, or substr throws std::out_of_range. x counts bytes,
    // which match columns only while the text to the left is ASCII.
    for (int y = first; y <= last; ++y) out.push_back(trimmed(y).substr(static_cast<size_t>(x)));
    return out;
  }
};

TreeShape withValue(const std::string& value) {
  TreeShape t;
  t.buckets["a"].pairs = {{"k", value}};
  return t;
}

TEST_F(HexView, VTogglesTheDetailPaneAndTheChoiceStays) {
  TreeShape t = withValue("hi\n");
  t.buckets["a"].pairs["k2"] = "two";
  // The pane starts at column 82 and so has 78 columns, exactly a full dump line: 60 up to the
  // first bar, then 16 characters and two bars.
  open(t, 160, 24);
  // While a is closed it is the only row, so this key leaves the cursor there; Enter opens a and
  // the next 'j' reaches a/k.
  ch('j');
  key(term::keyEnter);
  ch('j');  // a/k
  EXPECT_EQ(trimmed(3).substr(82), "Key: k");
  ch('v');
  EXPECT_EQ(pane(82, 2, 8), (std::vector<std::string>{
                               "Path: a → k",
                               "Key:",
                               "00000000  6b                                                |k|",
                               "00000001",
                               "Value:",
                               "00000000  68 69 0a                                          |hi.|",
                               "00000003",
                           }));
  ch('j');  // a/k2: still hex
  EXPECT_EQ(trimmed(7).substr(82), "00000000  74 77 6f                                          |two|");
  ch('v');
  EXPECT_EQ(trimmed(4).substr(82), "Value: two");
}

TEST_F(HexView, NarrowPaneWrapsLinesAfterTheOffsetAndStopsAtTheBottom) {
  // A full dump line of 78 columns splits into 38, then 28 and 12 behind the ten-space indent. For
  // the key, 22 of the 60 columns before the bar are left after the first piece, and with the
  // indent they make the 32 blanks before "|k|". The megabyte of "x" shrinks to one line and "*";
  // the line for "y" and the total would come below row 11, where the pane ends.
  open(withValue(std::string(1 << 20, 'x') + "y"), 81, 13);
  ch('j');
  key(term::keyEnter);
  ch('j');
  ch('v');
  // 39 columns from column 42: pieces of 38 bytes, continued after ten spaces.
  EXPECT_EQ(pane(42, 3, 11), (std::vector<std::string>{
                                "Key:",
                                "00000000  6b",
                                std::string(32, ' ') + "|k|",
                                "00000001",
                                "Value:",
                                "00000000  78 78 78 78 78 78 78 78  78",
                                "          78 78 78 78 78 78 78  |xxxxx",
                                "          xxxxxxxxxxx|",
                                "*",
                            }));
  EXPECT_EQ(trimmed(12).substr(0, 18), "Press '?' for help");
}

TEST_F(HexView, NeedsMoreThanEightyColumns) {
  open(withValue("v"), 80, 24);
  ch('v');
  EXPECT_EQ(screen_->message(), "Hex view needs more than 80 columns");
  term_->setSize(81, 24);
  // No redraw comes between the resize and this key, so the width check has to use the terminal's
  // present size. Hex turning on here also shows that the refused 'v' left the choice unchanged.
  ch('v');
  ch('j');
  key(term::keyEnter);
  ch('j');
  // The key's dump line takes two rows at this width, which puts the value's dump on row 8 instead
  // of 7.
  EXPECT_EQ(trimmed(8).substr(42), "00000000  76");
  EXPECT_EQ(trimmed(9).substr(42), std::string(32, ' ') + "|v|");
}

}  // namespace
}  // namespace browser_test
