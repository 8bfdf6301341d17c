// Turns the bytes a terminal sends into events, with no terminal and no clock involved: the
// back end feeds each read as one chunk and says when the escape delay ran out.
//
//  - UTF-8 characters become character events; an invalid or incomplete sequence yields
//    nothing, and decoding resumes at the next byte that can start a character.
//  - Control bytes, the space bar and DEL become key events with their own codes.
//  - A complete escape sequence (CSI or SS3 with its parameters) is one event: the arrows,
//    Home, End, Insert, Delete, the page keys, Backtab and F1..F12 in the usual xterm, VT,
//    rxvt and Linux console spellings; every other sequence yields nothing.
//  - A mouse report is one mouse event, in the SGR encoding (ESC [ < b ; x ; y M or m, any
//    cell) or the classic one (ESC [ M and three bytes, each 32 more than its value).
//  - Esc followed at once (in the same chunk) by a key is that key with modAlt. Only an Esc
//    that nothing follows before the delay is the Esc key.
//  - A bracketed paste (ESC[200~ ... ESC[201~) is one paste event, however many chunks it
//    spans; its text is made valid UTF-8 and its line breaks (CR, CR LF) line feeds.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "term/terminal.h"

namespace term {

class InputDecoder {
 public:
  // What the decoder holds that later bytes may still complete.
  enum class Hold {
    nothing,
    sequence,  // a lone Esc, an incomplete escape sequence or character: wait the escape delay
    paste,     // a paste whose end has not come yet
  };

  // Decodes one chunk of bytes, as one read returned them.
  void feed(std::string_view bytes);
  // The oldest decoded event not yet taken.
  std::optional<Event> next();
  bool hasEvent() const { return !events_.empty(); }
  Hold holding() const;
  // Nothing more came in time: a held lone Esc becomes the Esc key, an incomplete sequence
  // is dropped, and an unfinished paste is delivered as it is (the keyboard never stays
  // captured by a paste whose end was lost).
  void expire();

 private:
  enum class Step { done, needMore };
  // Decodes one key from buf_ at pos_; needMore when the bytes there are incomplete.
  Step decodeOne();
  // The key of an escape sequence starting at buf_[at] (the Esc); its length, 0 when
  // incomplete.
  size_t decodeEscape(size_t at, bool& emitted, Event& out) const;
  // The key at buf_[at] that is not an escape sequence; its length, 0 when incomplete.
  size_t decodePlain(size_t at, bool& emitted, Event& out) const;
  // Collects paste bytes from pos_; true once the end marker was found.
  bool collectPaste();
  void finishPaste();

  std::string buf_;  // undecoded bytes; pos_ is the first not yet consumed
  size_t pos_ = 0;
  bool inPaste_ = false;
  std::string paste_;
  std::deque<Event> events_;
};

// A paste's bytes as text: invalid UTF-8 becomes U+FFFD, CR LF and lone CR become LF.
std::string pasteText(std::string_view raw);

}  // namespace term
