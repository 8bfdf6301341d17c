// The input decoder on byte sequences as terminals send them: characters and invalid
// UTF-8, control keys, escape sequences, Alt+key, the lone Esc and bracketed pastes.
#include "term/input_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using term::Event;
using term::EventType;
using term::InputDecoder;

std::string keyName(term::Key k) {
  switch (k) {
    case term::keyArrowUp: return "Up";
    case term::keyArrowDown: return "Down";
    case term::keyArrowLeft: return "Left";
    case term::keyArrowRight: return "Right";
    case term::keyHome: return "Home";
    case term::keyEnd: return "End";
    case term::keyInsert: return "Insert";
    case term::keyDelete: return "Delete";
    case term::keyPgup: return "PgUp";
    case term::keyPgdn: return "PgDn";
    case term::keyBacktab: return "Backtab";
    case term::keyEsc: return "Esc";
    case term::keyEnter: return "Enter";
    case term::keySpace: return "Space";
    default: break;
  }
  // Function key codes run downwards from keyF1, so keyF12 is the lower bound of the range: keyF1
  // - 4 gives 4 + 1, "F5".
  if (k <= term::keyF1 && k >= term::keyF12) return "F" + std::to_string(term::keyF1 - k + 1);
  // A code without a name shows as its number, so Tab is key9 and Ctrl+C key3 in the tables below.
  return "key" + std::to_string(k);
}

// One event as text: 'c' for a character, a key's name, paste[text]; "alt+" before a key
// with modAlt.
std::string describe(const Event& e) {
  // Returns before the modifiers are read: a paste is described by its text alone.
  if (e.type == EventType::paste) return "paste[" + e.text + "]";
  const std::string alt = e.mod & term::modAlt ? "alt+" : "";
  if (e.type == EventType::mouse) {
    // Both arrays are indexed by the enumerator's value, so their order must stay that of the
    // button and action enums, and a new enumerator needs its entry here.
    static const char* const buttons[] = {"none",  "left",    "middle",
                                          "right", "wheelUp", "wheelDown"};
    static const char* const actions[] = {"press", "release", "drag"};
    return alt + buttons[static_cast<int>(e.button)] + "-" + actions[static_cast<int>(e.action)] +
           "@" + std::to_string(e.x) + "," + std::to_string(e.y);
  }
  // A non-zero ch marks a character; the key counts only when ch is 0. The space bar arrives as a
  // key and so shows as Space, not ' '.
  if (e.ch) {
    std::string c;
    c += static_cast<char>(e.ch < 0x80 ? e.ch : '?');
    // Beyond ASCII the code point is written in decimal: the bytes c3 a9 are 0xE9, shown as U+233.
    return alt + "'" + (e.ch < 0x80 ? c : "U+" + std::to_string(e.ch)) + "'";
  }
  return alt + keyName(e.key);
}

// Feeds the chunks one by one, lets the escape delay run out at the end when asked, and
// describes every event, space-separated.
std::string decode(const std::vector<std::string>& chunks, bool expire = true) {
  InputDecoder d;
  std::string out;
  auto take = [&] {
    while (auto e = d.next()) out += (out.empty() ? "" : " ") + describe(*e);
  };
  // Chunk boundaries are part of the input: Esc and q in one chunk are alt+q, while Esc and y in
  // two chunks are Esc, then y. Events are taken after each chunk, as a reader would between two
  // reads.
  for (const std::string& c : chunks) {
    d.feed(c);
    take();
  }
  // A lone Esc or a paste without its end becomes an event only now, so the events are taken once
  // more afterwards.
  if (expire) d.expire();
  take();
  return out;
}

// One table row: a label for failures, the chunks to feed, and the events expected in the notation
// of describe().
struct Case {
  const char* what;
  std::vector<std::string> chunks;
  const char* events;
};

// Each row gets a new decoder through decode(), so no held bytes pass from one row to the next,
// and a failing row does not stop the others.
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode(c.chunks), c.events);
  }
}

// Invalid bytes vanish, but the byte that broke a character is read afresh: c3 then ( gives '('. A
// valid character may span chunks: e2 82, then ac, make 0x20AC, which is 8364.
TEST(InputDecoder, InvalidUtf8YieldsNothingAndTheNextKeysAct) {
  check({
      {"a stray 0xff", {"\xff" "jk"}, "'j' 'k'"},
      {"a Latin-1 e acute", {"caf\xe9 j"}, "'c' 'a' 'f' Space 'j'"},
      {"a lone continuation byte", {"\x80q"}, "'q'"},
      {"a lead byte then no continuation", {"\xc3(x"}, "'(' 'x'"},
      {"a lead byte alone in its chunk, then keys", {"\xe9", "j", "q"}, "'j' 'q'"},
      {"a surrogate's bytes", {"\xed\xa0\x80j"}, "'j'"},
      {"an overlong slash", {"\xc0\xafj"}, "'j'"},
      {"beyond U+10FFFF", {"\xf4\x90\x80\x80j"}, "'j'"},
      {"an incomplete character at the end", {"j\xe2\x82"}, "'j'"},
      {"valid characters, one split across chunks", {"\xc3\xa9", "\xe2\x82", "\xac"}, "'U+233' 'U+8364'"},
      {"many invalid bytes, then a key", {std::string(200, '\xfe') + "q"}, "'q'"},
  });
}

// Carriage return is Enter, but line feed stays key10. The other control bytes keep their value as
// key code, so 0x1a is key26.
TEST(InputDecoder, ControlKeysAndPlainCharacters) {
  check({
      {"enter, tab, space, backspace", {"\r\t \x7f\x08"}, "Enter key9 Space key127 key8"},
      {"line feed and ctrl keys", {"\n\x03\x1a\x15"}, "key10 key3 key26 key21"},
      {"printable ASCII", {"aZ9~"}, "'a' 'Z' '9' '~'"},
  });
}

// In a parameter such as 1;3 the second number is one more than the modifier bits: 3 is Alt and is
// kept, while 2 (Shift) and 5 (Ctrl) leave a plain arrow. An Esc or control byte inside a sequence
// ends it and is then decoded itself.
TEST(InputDecoder, EscapeSequencesAreOneEventEach) {
  check({
      {"home and end under tmux", {"\x1b[1~\x1b[4~"}, "Home End"},
      {"home and end, xterm", {"\x1b[H\x1b[F"}, "Home End"},
      {"home and end, application mode", {"\x1bOH\x1bOF"}, "Home End"},
      {"home and end, rxvt", {"\x1b[7~\x1b[8~"}, "Home End"},
      {"arrows, normal mode", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, "Up Down Right Left"},
      {"arrows, application mode", {"\x1bOA\x1bOB\x1bOC\x1bOD"}, "Up Down Right Left"},
      {"ctrl and shift arrows are arrows", {"\x1b[1;5A\x1b[1;2D"}, "Up Left"},
      {"alt arrows carry alt", {"\x1b[1;3B"}, "alt+Down"},
      {"insert, delete, pages", {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"}, "Insert Delete PgUp PgDn"},
      {"function keys", {"\x1bOP\x1bOS\x1b[15~\x1b[24~\x1b[1;2P"}, "F1 F4 F5 F12 F1"},
      {"Linux console F1", {"\x1b[[A"}, "F1"},
      {"backtab", {"\x1b[Z"}, "Backtab"},
      {"keypad enter and digits", {"\x1bOM\x1bOq\x1bOk"}, "Enter '1' '+'"},
      {"unknown sequences are ignored", {"\x1b[99~\x1b[?1;2c\x1b[I\x1b[2 q\x1bOz"}, ""},
      {"a sequence split across chunks", {"\x1b", "[", "1", "~"}, "Home"},
      {"a broken sequence is dropped, the byte that broke it is not",
       {"\x1b[1\x1b[A", "\x1b[2\x03"},
       "Up key3"},
      {"an incomplete sequence at the delay is dropped", {"\x1b[1;"}, ""},
      {"a sequence that never ends is dropped", {"\x1b[" + std::string(100, '1'), "\r"}, "Enter"},
  });
}

// Mouse reports in both encodings: the button, what it did and the cell from (0, 0).
TEST(InputDecoder, MouseReportsAreEventsWithButtonActionAndCell) {
  // SGR reports count cells from 1, so 3;4 is cell 2,3; in the button number 4, 8 and 16 are
  // Shift, Alt and Ctrl, 32 is motion and 64 the wheel. Classic reports add 32 to each of three
  // bytes: '"' is 34, less 32 and less 1 is cell 1, and 0xff gives 222. A classic release names no
  // button. A dropped classic report must still use up its three bytes, or they would be read as
  // keys.
  check({
      {"SGR press and release", {"\x1b[<0;3;4M\x1b[<0;3;4m"}, "left-press@2,3 left-release@2,3"},
      {"SGR middle and right",
       {"\x1b[<1;1;1M\x1b[<2;80;24M"},
       "middle-press@0,0 right-press@79,23"},
      {"SGR wheel", {"\x1b[<64;10;5M\x1b[<65;10;5M"}, "wheelUp-press@9,4 wheelDown-press@9,4"},
      {"SGR drag, and Alt", {"\x1b[<32;5;6M\x1b[<8;1;2M"}, "left-drag@4,5 alt+left-press@0,1"},
      {"SGR Shift and Ctrl are still clicks",
       {"\x1b[<4;2;2M\x1b[<16;2;2M"},
       "left-press@1,1 left-press@1,1"},
      {"SGR beyond 223 columns", {"\x1b[<0;300;200M"}, "left-press@299,199"},
      {"SGR sideways wheel, extra buttons, cell 0: dropped",
       {"\x1b[<66;1;1M\x1b[<128;1;1M\x1b[<0;0;5M"},
       ""},
      {"SGR release of the wheel: dropped", {"\x1b[<64;1;1m"}, ""},
      {"SGR split across chunks", {"\x1b[<0;1", "2;7", "M"}, "left-press@11,6"},
      {"classic press and release", {"\x1b[M !\"\x1b[M#!\""}, "left-press@0,1 none-release@0,1"},
      {"classic right button at 80x24", {"\x1b[M\"\x70\x38"}, "right-press@79,23"},
      {"classic wheel", {"\x1b[M`++\x1b[Ma++"}, "wheelUp-press@10,10 wheelDown-press@10,10"},
      {"classic bytes above 127", {"\x1b[M \xff\xff"}, "left-press@222,222"},
      {"classic split across chunks", {"\x1b[M", " ", "!", "!", "q"}, "left-press@0,0 'q'"},
      {"classic incomplete at the delay: dropped", {"\x1b[M !"}, ""},
      {"classic cell 0: dropped, the bytes consumed", {"\x1b[M \x20\x21q"}, "'q'"},
      {"keys around reports",
       {"a\x1b[<0;1;1Mb\x1b[M !!c"},
       "'a' left-press@0,0 'b' left-press@0,0 'c'"},
  });
}

// Within a chunk, Esc joins the key after it as Alt. At the end of a chunk it is held: a following
// "[" continues a sequence, as in the split Home above, but a y or another Esc makes it a key of
// its own.
TEST(InputDecoder, OnlyALoneEscIsEsc) {
  check({
      {"esc alone, then the delay", {"\x1b"}, "Esc"},
      {"alt+letter", {"\x1bq"}, "alt+'q'"},
      {"alt+enter and alt+esc", {"\x1b\r\x1b\x1bq"}, "alt+Enter alt+Esc 'q'"},
      {"alt+an arrow", {"\x1b\x1b[A"}, "alt+Up"},
      {"alt+a character", {"\x1b\xc3\xa9"}, "alt+'U+233'"},
      {"esc, then a key typed after it", {"\x1b", "y"}, "Esc 'y'"},
      {"esc, then an arrow typed after it", {"\x1b", "\x1b[A"}, "Esc Up"},
      {"esc ending a chunk of keys", {"ab\x1b", "q"}, "'a' 'b' Esc 'q'"},
  });
  // Without the delay running out, a lone Esc is still held.
  EXPECT_EQ(decode({"\x1b"}, false), "");
  // After expire() nothing is held, although the Esc event has not been taken yet: holding() tells
  // of unfinished input, not of waiting events.
  InputDecoder d;
  d.feed("\x1b");
  EXPECT_EQ(d.holding(), InputDecoder::Hold::sequence);
  d.expire();
  EXPECT_EQ(d.holding(), InputDecoder::Hold::nothing);
}

// Between the markers, keys and escape sequences are plain text, and CR or CR LF becomes one line
// feed. The literals are split before "c" because a hex escape would take that letter as another
// digit.
TEST(InputDecoder, APasteIsOneEventOfText) {
  check({
      {"text with line breaks and keys", {"\x1b[200~first line\rDy\x1b[201~q"}, "paste[first line\nDy] 'q'"},
      {"CR LF and an Esc inside", {"\x1b[200~a\r\nb\x1b" "c\x1b[A\x1b[201~"}, "paste[a\nb\x1b" "c\x1b[A]"},
      {"over many chunks, the end marker split", {"x\x1b[20", "0~ab", "c\x1b[2", "01~", "y"}, "'x' paste[abc] 'y'"},
      {"invalid bytes become replacement characters", {"\x1b[200~caf\xe9\x1b[201~"}, "paste[caf\xef\xbf\xbd]"},
      {"an empty paste", {"\x1b[200~\x1b[201~"}, "paste[]"},
      {"a paste whose end is lost is delivered at the time-out", {"\x1b[200~lost end"}, "paste[lost end]"},
      {"alt+paste start is no paste", {"\x1b\x1b[200~q"}, "'q'"},
  });
  // An open paste has its own kind of hold, and its text gives no event before the end marker or
  // the time-out.
  InputDecoder d;
  d.feed("\x1b[200~part");
  EXPECT_EQ(d.holding(), InputDecoder::Hold::paste);
  EXPECT_FALSE(d.hasEvent());
}

// Each line is 63 characters and a CR. The CR turns into a line feed one for one, so the expected
// text is as long as the bytes fed.
TEST(InputDecoder, ABigPasteArrivesWhole) {
  InputDecoder d;
  const std::string line = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde\r";
  d.feed("\x1b[200~");
  std::string expected;
  for (int i = 0; i < 50000; ++i) {  // about 3 MiB, 64 bytes per read
    d.feed(line);
    expected += line.substr(0, line.size() - 1) + "\n";
  }
  d.feed("\x1b[201~");
  auto e = d.next();
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->type, EventType::paste);
  EXPECT_EQ(e->text.size(), expected.size());
  // Compared inside EXPECT_TRUE, so that a mismatch does not print both texts of 3 MiB.
  EXPECT_TRUE(e->text == expected);
  EXPECT_FALSE(d.next().has_value());
}

// An invalid byte becomes ef bf bd, and a replacement character already in the text passes
// unchanged.
TEST(InputDecoder, PasteTextIsValidUtf8WithLineFeeds) {
  EXPECT_EQ(term::pasteText("a\rb\r\nc\n"), "a\nb\nc\n");
  EXPECT_EQ(term::pasteText("\xc3\xa9\xff\xef\xbf\xbd"), "\xc3\xa9\xef\xbf\xbd\xef\xbf\xbd");
}

}  // namespace
