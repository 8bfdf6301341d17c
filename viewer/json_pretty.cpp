/*
 * Lays JSON text out with one member or element per line and two spaces of indent per level,
 * checking the syntax on the way. The printer takes one token at a time, guided by what may come
 * next and a stack of open brackets, so work can pause between batches and resume later. Scalars
 * are copied as written, which keeps number digits and escapes unchanged. The first error or an
 * exceeded size limit ends the work, and the result is to be taken once the layout has ended.
 */
#include "viewer/json_pretty.h"

#include <cstring>
#include <vector>

namespace viewer {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

class JsonLayout::Printer {
 public:
  Printer(std::string_view in, size_t limit) : in_(in), limit_(limit) {}
  // Takes up to `tokens` more tokens; true once the layout has ended (result_ tells).
  bool run(size_t tokens);
  // Filled when run returns true; until then it holds no outcome.
  PrettyJson result_;
  size_t read() const { return i_; }

 private:
  // What may come next.
  enum class Want { value, key, colon, commaOrClose };

  void skipSpace() {
    while (i_ < in_.size() && isSpace(in_[i_])) ++i_;
  }
  // Returns false so that a caller can report and leave in one statement. The position is the
  // current i_, counted from 0.
  bool fail(const char* what) {
    error_ = std::string("Not JSON: ") + what + " at byte " + std::to_string(i_);
    return false;
  }
  // Room for n more bytes of output.
  bool room(size_t n) {
    // Checked before anything is appended, so the output never grows beyond the limit.
    if (out_.size() + n <= limit_) return true;
    error_ = "Too long for the JSON view (over " + std::to_string(limit_ >> 20) + " MiB laid out)";
    return false;
  }
  bool emit(std::string_view s) {
    if (!room(s.size())) return false;
    out_.append(s);
    return true;
  }
  // A line break and the indent of the current depth.
  bool newLine() {
    if (!room(1 + 2 * stack_.size())) return false;
    out_ += '\n';
    out_.append(2 * stack_.size(), ' ');
    return true;
  }
  bool string();
  bool number();
  bool literal();
  // A value starting at i_: a scalar copied, or a container opened.
  bool value();
  bool close(char bracket);

  // A view, not a copy: the text must outlive the layout, across all its pauses.
  std::string_view in_;
  size_t limit_;
  size_t i_ = 0;
  std::string out_;
  std::string error_;
  std::vector<char> stack_;  // the open containers' closing brackets
  Want want_ = Want::value;
};

bool JsonLayout::Printer::string() {
  const size_t start = i_++;
  while (i_ < in_.size()) {
    // As a signed char, bytes of 0x80 and above would be negative and fail the control-byte test
    // below. They are copied without a UTF-8 check.
    const auto c = static_cast<unsigned char>(in_[i_]);
    if (c == '"') {
      ++i_;
      return emit(in_.substr(start, i_ - start));
    }
    if (c < 0x20) return fail("a control byte in a string");
    if (c == '\\') {
      // A backslash as the last byte leaves the loop and is reported as an unended string.
      if (++i_ >= in_.size()) break;
      const char e = in_[i_];
      if (e == 'u') {
        for (int k = 1; k <= 4; ++k)
          if (i_ + k >= in_.size() || !isHex(in_[i_ + k])) return fail("a bad \\u escape");
        // Stops on the last hex digit; the shared step at the end of the loop moves past it.
        i_ += 4;
      } else if (!std::strchr("\"\\/bfnrt", e) || e == 0) {
        // strchr also matches the terminating zero of its list, so a zero byte has to be refused
        // separately.
        return fail("a bad escape");
      }
    }
    ++i_;
  }
  return fail("an unended string");
}

bool JsonLayout::Printer::number() {
  const size_t start = i_;
  auto digits = [&] {
    const size_t from = i_;
    while (i_ < in_.size() && isDigit(in_[i_])) ++i_;
    return i_ > from;
  };
  if (in_[i_] == '-') ++i_;
  // A leading zero is the whole integer part. In "012" the number ends after 0, and the '1' is
  // refused as the next token.
  if (i_ < in_.size() && in_[i_] == '0')
    ++i_;
  else if (!digits())
    return fail("a bad number");
  // The comma operator steps over the point before looking for digits, so "1." fails.
  if (i_ < in_.size() && in_[i_] == '.' && (++i_, !digits())) return fail("a bad number");
  if (i_ < in_.size() && (in_[i_] == 'e' || in_[i_] == 'E')) {
    ++i_;
    if (i_ < in_.size() && (in_[i_] == '+' || in_[i_] == '-')) ++i_;
    if (!digits()) return fail("a bad number");
  }
  return emit(in_.substr(start, i_ - start));
}

bool JsonLayout::Printer::literal() {
  // Compares just the word's length, so "truex" passes here and fails at the 'x' on the next
  // token.
  for (std::string_view word : {"true", "false", "null"})
    if (in_.substr(i_, word.size()) == word) {
      i_ += word.size();
      return emit(word);
    }
  return fail("an unexpected byte");
}

bool JsonLayout::Printer::value() {
  const char c = in_[i_];
  if (c == '{' || c == '[') {
    const char closing = c == '{' ? '}' : ']';
    ++i_;
    skipSpace();
    // Handled before the push, so an empty container adds no level. This is also the one place
    // where a bracket may close while a value or key is expected, which is why "[1,]" fails.
    if (i_ < in_.size() && in_[i_] == closing) {  // empty: one line
      ++i_;
      want_ = Want::commaOrClose;
      return emit(c == '{' ? "{}" : "[]");
    }
    stack_.push_back(closing);
    want_ = c == '{' ? Want::key : Want::value;
    return emit(std::string_view(&c, 1)) && newLine();
  }
  want_ = Want::commaOrClose;
  if (c == '"') return string();
  if (c == '-' || isDigit(c)) return number();
  return literal();
}

bool JsonLayout::Printer::close(char bracket) {
  // Popped before the line break, so that the bracket lines up with the line that opened it.
  stack_.pop_back();
  ++i_;
  return newLine() && emit(std::string_view(&bracket, 1));
}

bool JsonLayout::Printer::run(size_t tokens) {
  for (; tokens > 0; --tokens) {
    skipSpace();
    if (i_ >= in_.size()) {
      // The text is complete only if a value has been read and no container is open; empty input
      // still wants a value and fails.
      if (want_ == Want::commaOrClose && stack_.empty()) {
        result_ = {true, std::move(out_), {}};
        return true;
      }
      fail("an early end");
      break;
    }
    const char c = in_[i_];
    bool ok = true;
    switch (want_) {
      case Want::value: ok = value(); break;
      case Want::key:
        if (c != '"') {
          ok = fail("a key that is not a string");
          break;
        }
        ok = string();
        want_ = Want::colon;
        break;
      case Want::colon:
        if (c != ':') {
          ok = fail("a missing ':'");
          break;
        }
        ++i_;
        want_ = Want::value;
        ok = emit(": ");
        break;
      case Want::commaOrClose:
        if (stack_.empty()) {
          ok = fail("text after the value");
        } else if (c == stack_.back()) {
          ok = close(c);
        } else if (c == ',') {
          ++i_;
          // The innermost bracket decides: after a comma an object needs a key, an array a value.
          want_ = stack_.back() == '}' ? Want::key : Want::value;
          ok = emit(",") && newLine();
        } else {
          ok = fail("a missing ',' or bracket");
        }
        break;
    }
    if (!ok) break;
  }
  // A break skips the countdown, so tokens is still above 0 after a failure, even on the batch's
  // last token; a full batch leaves it at 0.
  if (tokens > 0) {  // failed
    result_ = {false, {}, std::move(error_)};
    return true;
  }
  return false;
}

JsonLayout::JsonLayout(std::string_view value, size_t outputLimit)
    : printer_(std::make_unique<Printer>(value, outputLimit)), size_(value.size()) {}

JsonLayout::~JsonLayout() = default;

bool JsonLayout::layOutUntil(std::chrono::steady_clock::time_point deadline) {
  constexpr size_t kTokens = 4096;  // between looks at the clock
  // Once ended, the printer must not run again, because its output has been moved into the result.
  // The clock is read after a batch, so a call makes progress even when its deadline has already
  // passed.
  while (!ended_) {
    ended_ = printer_->run(kTokens);
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  return ended_;
}

// Moves the result out, so it can be taken once.
PrettyJson JsonLayout::take() { return std::move(printer_->result_); }

int JsonLayout::percent() const {
  // Computed in double so that the multiplication by 100 cannot overflow. An empty value counts as
  // fully read.
  return size_ ? static_cast<int>(static_cast<double>(printer_->read()) * 100 /
                                  static_cast<double>(size_))
               : 100;
}

PrettyJson prettyJson(std::string_view value, size_t outputLimit) {
  JsonLayout layout(value, outputLimit);
  // A deadline that is never reached, so a single call runs to the end.
  layout.layOutUntil(std::chrono::steady_clock::time_point::max());
  return layout.take();
}

}  // namespace viewer
