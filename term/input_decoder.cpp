#include "term/input_decoder.h"

#include <algorithm>
#include <array>

#include "base/utf8.h"

namespace term {

namespace {

constexpr char kEsc = '\x1b';
constexpr std::string_view kPasteEnd = "\x1b[201~";
// An unfinished escape sequence longer than this is no key: it is dropped.
constexpr size_t kMaxSequence = 64;

// What one escape sequence or key decodes to. length 0: the bytes end before it does.
struct Decoded {
  size_t length = 0;
  std::optional<Event> event;
  bool pasteStart = false;
};

Decoded dropped(size_t length) { return {length, std::nullopt, false}; }
Decoded key(size_t length, Key k) { return {length, keyEvent(k), false}; }

// The first N numbers of a CSI's parameter bytes ("1;5" gives 1 and 5; missing ones are 0).
template <size_t N = 2>
std::array<unsigned, N> parameters(std::string_view params) {
  std::array<unsigned, N> out{};
  size_t field = 0;
  for (char c : params) {
    if (c == ';') {
      if (++field == out.size()) break;
    } else if (c >= '0' && c <= '9') {
      out[field] = std::min(out[field] * 10 + static_cast<unsigned>(c - '0'), 100000u);
    }
  }
  return out;
}

// A mouse report's button byte (the classic one less 32): the low two bits a button (3: a
// release of the classic encoding, which does not say which), 4 Shift, 8 Alt, 16 Ctrl,
// 32 motion, 64 the wheel (64 up, 65 down; 66 and 67, sideways, are dropped), 128 the
// extra buttons (dropped). x and y count from 1; none when they are 0 (out of range).
std::optional<Event> mouseReport(unsigned code, unsigned x, unsigned y, bool release) {
  if (x == 0 || y == 0 || (code & 128)) return std::nullopt;
  MouseButton button = MouseButton::none;
  MouseAction action = release       ? MouseAction::release
                       : (code & 32) ? MouseAction::drag
                                     : MouseAction::press;
  if (code & 64) {
    if ((code & 3) > 1 || release) return std::nullopt;
    button = (code & 3) == 0 ? MouseButton::wheelUp : MouseButton::wheelDown;
    action = MouseAction::press;
  } else {
    constexpr MouseButton kButtons[] = {MouseButton::left, MouseButton::middle, MouseButton::right,
                                        MouseButton::none};
    button = kButtons[code & 3];
    if (button == MouseButton::none) action = MouseAction::release;
  }
  Event e = mouseEvent(button, action, static_cast<int>(x) - 1, static_cast<int>(y) - 1);
  if (code & 8) e.mod = modAlt;
  return e;
}

// ESC [ < code ; x ; y M (a press or motion) or m (a release): the SGR (1006) encoding.
Decoded sgrMouse(size_t length, std::string_view params, char final) {
  if (final != 'M' && final != 'm') return dropped(length);
  const auto [code, x, y] = parameters<3>(params.substr(1));
  return {length, mouseReport(code, x, y, final == 'm'), false};
}

// ESC [ M and three bytes from buf[at]: the classic encoding, each byte 32 more than the
// button code, x and y (a byte of 32 or less: a cell out of its range).
Decoded classicMouse(std::string_view buf, size_t at, size_t length) {
  if (buf.size() - at < 3) return {};
  const auto value = [&](size_t i) {
    const auto b = static_cast<unsigned char>(buf[at + i]);
    return b > 32 ? b - 32u : 0u;
  };
  const auto code = static_cast<unsigned char>(buf[at]);
  if (code < 32) return dropped(length + 3);
  return {length + 3, mouseReport(code - 32u, value(1), value(2), false), false};
}

// The key of ESC [ params final, or nothing; pasteStart for ESC[200~.
Decoded csiKey(size_t length, std::string_view params, char final) {
  if (!params.empty() && params[0] == '<') return sgrMouse(length, params, final);
  if (!params.empty() && params[0] >= '<' && params[0] <= '?') return dropped(length);  // private
  const auto [first, modifier] = parameters(params);
  Decoded d = dropped(length);
  auto set = [&](Key k) { d.event = keyEvent(k); };
  switch (final) {
    case 'A': set(keyArrowUp); break;
    case 'B': set(keyArrowDown); break;
    case 'C': set(keyArrowRight); break;
    case 'D': set(keyArrowLeft); break;
    case 'H': set(keyHome); break;
    case 'F': set(keyEnd); break;
    case 'Z': set(keyBacktab); break;
    case 'P': case 'Q': case 'R': case 'S':
      if (first <= 1) set(keyF(final - 'P' + 1));
      break;
    case '~':
      switch (first) {
        case 1: case 7: set(keyHome); break;
        case 2: set(keyInsert); break;
        case 3: set(keyDelete); break;
        case 4: case 8: set(keyEnd); break;
        case 5: set(keyPgup); break;
        case 6: set(keyPgdn); break;
        case 11: case 12: case 13: case 14: case 15: set(keyF(static_cast<int>(first) - 10)); break;
        case 17: case 18: case 19: case 20: case 21: set(keyF(static_cast<int>(first) - 11)); break;
        case 23: case 24: set(keyF(static_cast<int>(first) - 12)); break;
        case 200: d.pasteStart = true; break;
        default: break;
      }
      break;
    default: break;
  }
  // xterm modifiers: 1 + (shift 1, alt 2, ctrl 4). Only Alt is told apart.
  if (d.event && modifier >= 2 && ((modifier - 1) & 2)) d.event->mod = modAlt;
  return d;
}

// The key of ESC O final (cursor and function keys, the keypad in application mode).
Decoded ss3Key(size_t length, char final) {
  switch (final) {
    case 'A': return key(length, keyArrowUp);
    case 'B': return key(length, keyArrowDown);
    case 'C': return key(length, keyArrowRight);
    case 'D': return key(length, keyArrowLeft);
    case 'H': return key(length, keyHome);
    case 'F': return key(length, keyEnd);
    case 'P': case 'Q': case 'R': case 'S': return key(length, keyF(final - 'P' + 1));
    case 'M': return key(length, keyEnter);
    default: break;
  }
  static constexpr std::string_view keypad = "*+,-./0123456789";  // ESC O j .. ESC O y
  if (final >= 'j' && final <= 'y') return {length, charEvent(static_cast<char32_t>(keypad[final - 'j'])), false};
  if (final == 'X') return {length, charEvent(U'='), false};
  return dropped(length);
}

// An escape sequence's parameter and intermediate bytes from buf[from], then its final
// byte. Returns the final's index; npos when the bytes end first; a malformed sequence
// sets bad and returns the index of the byte that broke it.
size_t sequenceEnd(std::string_view buf, size_t from, bool allowIntermediates, bool& bad, bool& intermediates) {
  bad = intermediates = false;
  for (size_t i = from; i < buf.size(); ++i) {
    const auto b = static_cast<unsigned char>(buf[i]);
    if (b >= 0x30 && b <= 0x3F && !intermediates) continue;
    if (b >= 0x20 && b <= 0x2F && allowIntermediates) {
      intermediates = true;
      continue;
    }
    if (b >= 0x40 && b <= 0x7E) return i;
    bad = true;
    return i;
  }
  return std::string_view::npos;
}

Decoded plainKey(std::string_view buf, size_t at) {
  const auto b = static_cast<unsigned char>(buf[at]);
  if (b < 0x20 || b == 0x7F) return key(1, b);
  if (b == 0x20) return key(1, keySpace);
  if (b < 0x80) return {1, charEvent(b), false};
  const size_t len = base::utf8SequenceLength(b);
  if (len == 0) return dropped(1);
  if (buf.size() - at < len) {
    const bool allContinue = std::all_of(buf.begin() + static_cast<ptrdiff_t>(at) + 1, buf.end(),
                                         [](char c) { return base::isContinuationByte(static_cast<unsigned char>(c)); });
    return allContinue ? Decoded{} : dropped(1);
  }
  size_t pos = at;
  const char32_t cp = base::decodeUtf8(buf, pos);
  if (pos - at != len) return dropped(1);  // not a valid character: resume at the next byte
  return {len, charEvent(cp), false};
}

Decoded escapeKey(std::string_view buf, size_t at) {
  if (at + 1 >= buf.size()) return {};
  const char intro = buf[at + 1];
  if (intro == '[' || intro == 'O') {
    bool bad = false, intermediates = false;
    const bool csi = intro == '[';
    const size_t end = sequenceEnd(buf, at + 2, csi, bad, intermediates);
    if (end == std::string_view::npos)
      return buf.size() - at > kMaxSequence ? dropped(buf.size() - at) : Decoded{};
    if (bad) return dropped(end - at);  // the breaking byte is decoded afresh
    const size_t length = end + 1 - at;
    const std::string_view params = buf.substr(at + 2, end - at - 2);
    if (!csi) return params.empty() ? ss3Key(length, buf[end]) : dropped(length);
    if (intermediates) return dropped(length);
    if (buf[end] == 'M' && params.empty()) return classicMouse(buf, end + 1, length);
    if (buf[end] == '[' && params.empty()) {  // Linux console F1..F5: ESC [ [ A..E
      if (end + 1 >= buf.size()) return {};
      const char f = buf[end + 1];
      return f >= 'A' && f <= 'E' ? key(length + 1, keyF(f - 'A' + 1)) : dropped(length + 1);
    }
    return csiKey(length, params, buf[end]);
  }
  // Esc and a key sent together: Alt+that key.
  Decoded inner;
  if (intro == kEsc) {
    if (at + 2 >= buf.size()) return {};
    const char after = buf[at + 2];
    inner = after == '[' || after == 'O' ? escapeKey(buf, at + 1) : key(1, keyEsc);
  } else {
    inner = plainKey(buf, at + 1);
  }
  if (inner.length == 0) return {};
  if (inner.event) inner.event->mod = modAlt;
  inner.pasteStart = false;  // an Alt+paste-start is no paste
  ++inner.length;
  return inner;
}

}  // namespace

std::string pasteText(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size();) {
    const auto b = static_cast<unsigned char>(raw[i]);
    if (b == '\r') {
      out += '\n';
      i += i + 1 < raw.size() && raw[i + 1] == '\n' ? 2 : 1;
    } else if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
    } else {
      const size_t at = i;
      const char32_t cp = base::decodeUtf8(raw, i);
      if (i - at > 1 || cp != base::replacementChar)
        out.append(raw, at, i - at);
      else
        base::appendUtf8(out, base::replacementChar);
    }
  }
  return out;
}

void InputDecoder::feed(std::string_view bytes) {
  // An Esc that ended the previous chunk is the Esc key unless this chunk goes on with a
  // sequence: Esc and a key typed one after the other arrive apart.
  if (!inPaste_ && buf_.size() - pos_ == 1 && buf_[pos_] == kEsc && !bytes.empty() && bytes[0] != '[' &&
      bytes[0] != 'O') {
    events_.push_back(keyEvent(keyEsc));
    ++pos_;
  }
  buf_.append(bytes);
  while (pos_ < buf_.size() && decodeOne() == Step::done) {
  }
  buf_.erase(0, pos_);
  pos_ = 0;
}

std::optional<Event> InputDecoder::next() {
  if (events_.empty()) return std::nullopt;
  Event e = std::move(events_.front());
  events_.pop_front();
  return e;
}

InputDecoder::Hold InputDecoder::holding() const {
  if (inPaste_) return Hold::paste;
  return pos_ < buf_.size() ? Hold::sequence : Hold::nothing;
}

void InputDecoder::expire() {
  if (inPaste_) {
    paste_.append(buf_, pos_);
    finishPaste();
  } else if (buf_.size() - pos_ == 1 && buf_[pos_] == kEsc) {
    events_.push_back(keyEvent(keyEsc));
  }
  // Whatever else is held is an incomplete sequence or character: it yields nothing.
  buf_.clear();
  pos_ = 0;
}

InputDecoder::Step InputDecoder::decodeOne() {
  if (inPaste_) {
    if (!collectPaste()) return Step::needMore;
    finishPaste();
    return Step::done;
  }
  const Decoded d = buf_[pos_] == kEsc ? escapeKey(buf_, pos_) : plainKey(buf_, pos_);
  if (d.length == 0) return Step::needMore;
  pos_ += d.length;
  if (d.pasteStart) {
    inPaste_ = true;
    paste_.clear();
  } else if (d.event) {
    events_.push_back(*d.event);
  }
  return Step::done;
}

bool InputDecoder::collectPaste() {
  const size_t found = buf_.find(kPasteEnd, pos_);
  if (found != std::string::npos) {
    paste_.append(buf_, pos_, found - pos_);
    pos_ = found + kPasteEnd.size();
    return true;
  }
  // The last bytes may be the start of the end marker: they wait for the next chunk.
  const size_t keep = std::min(kPasteEnd.size() - 1, buf_.size() - pos_);
  const size_t take = buf_.size() - pos_ - keep;
  paste_.append(buf_, pos_, take);
  pos_ += take;
  return false;
}

void InputDecoder::finishPaste() {
  events_.push_back(pasteEvent(pasteText(paste_)));
  paste_ = std::string();
  inPaste_ = false;
}

}  // namespace term
