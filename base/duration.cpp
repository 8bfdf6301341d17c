/*
 * Converts between nanosecond counts and text with units. Both directions work on an unsigned
 * magnitude and treat the sign apart, so that 2^63, which int64_t cannot hold, still fits. Parsing
 * eats the text from the front, a number and its unit per round, and sums them; formatting builds
 * the text from its end, putting larger units in front.
 */
#include "base/duration.h"

#include <cstdint>

namespace base {

namespace {

constexpr uint64_t kLimit = uint64_t{1} << 63;  // magnitude of the most negative duration

struct Unit {
  std::string_view name;
  uint64_t ns;
};
constexpr Unit kUnits[] = {
    {"ns", 1},         {"us", 1000},          {"\xC2\xB5s", 1000},  // micro sign
    {"\xCE\xBCs", 1000},                                             // Greek mu
    {"ms", 1000000},   {"s", 1000000000},     {"m", 60000000000},    {"h", 3600000000000},
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Leading decimal digits; false on overflow.
bool leadingInt(std::string_view& s, uint64_t& x) {
  size_t i = 0;
  for (; i < s.size() && isDigit(s[i]); i++) {
    // Tested before multiplying, so that x * 10 plus a digit cannot wrap; the test after it
    // catches a small excess over 2^63.
    if (x > kLimit / 10) return false;
    x = x * 10 + uint64_t(s[i] - '0');
    if (x > kLimit) return false;
  }
  s.remove_prefix(i);
  return true;
}

// Digits after a decimal point; digits beyond what fits are dropped (they cannot matter).
void leadingFraction(std::string_view& s, uint64_t& x, double& scale) {
  size_t i = 0;
  bool overflow = false;
  for (; i < s.size() && isDigit(s[i]); i++) {
    if (overflow) continue;
    if (x > (kLimit - 1) / 10) {
      overflow = true;
      continue;
    }
    uint64_t y = x * 10 + uint64_t(s[i] - '0');
    if (y > kLimit) {
      overflow = true;
      continue;
    }
    x = y;
    // Grows with accepted digits alone, so x / scale stays the fraction: "25" gives 25 and 100.
    // Dropped digits are still consumed.
    scale *= 10;
  }
  s.remove_prefix(i);
}

// Writes v / 10^prec's fraction digits (without trailing zeros, and without the point
// when they are all zero) in front of out; returns v / 10^prec.
uint64_t prependFraction(std::string& out, uint64_t v, int prec) {
  bool print = false;
  std::string digits;
  for (int i = 0; i < prec; i++) {
    char digit = char('0' + v % 10);
    // The lowest digit comes first, so zeros are skipped until another digit appears and kept from
    // then on: 1050 with prec 3 writes ".05" and returns 1.
    print = print || digit != '0';
    if (print) digits.insert(digits.begin(), digit);
    v /= 10;
  }
  if (print) out.insert(0, "." + digits);
  return v;
}

void prependInt(std::string& out, uint64_t v) { out.insert(0, std::to_string(v)); }

}  // namespace


std::optional<std::chrono::nanoseconds> parseDuration(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  // Tested after the sign is cut, so "-0" and "+0" are zero too.
  if (s == "0") return std::chrono::nanoseconds{0};
  if (s.empty()) return std::nullopt;
  uint64_t d = 0;
  while (!s.empty()) {
    if (!(s[0] == '.' || isDigit(s[0]))) return std::nullopt;
    uint64_t v = 0, f = 0;
    double scale = 1;
    size_t before = s.size();
    if (!leadingInt(s, v)) return std::nullopt;
    bool pre = before != s.size();
    bool post = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      size_t atFraction = s.size();
      leadingFraction(s, f, scale);
      post = atFraction != s.size();
    }
    // Digits on one side of the point are enough: ".5s" and "5.s" pass, ".s" does not.
    if (!pre && !post) return std::nullopt;
    // The unit runs to the next digit or point, so "1m30s" is cut after the m and "ms" is not
    // taken for "m".
    size_t i = 0;
    while (i < s.size() && s[i] != '.' && !isDigit(s[i])) i++;
    if (i == 0) return std::nullopt;  // missing unit
    std::string_view name = s.substr(0, i);
    s.remove_prefix(i);
    const Unit* unit = nullptr;
    for (const Unit& u : kUnits)
      if (u.name == name) unit = &u;
    if (!unit) return std::nullopt;
    if (v > kLimit / unit->ns) return std::nullopt;
    v *= unit->ns;
    if (f > 0) {
      // For "1.5s", f is 5 and scale 10, which adds 5 * (1000000000 / 10) = 500000000. Parts of a
      // nanosecond are cut off.
      v += uint64_t(double(f) * (double(unit->ns) / scale));
      if (v > kLimit) return std::nullopt;
    }
    d += v;
    if (d > kLimit) return std::nullopt;
  }
  if (neg) return std::chrono::nanoseconds{int64_t(-d)};  // -2^63 wraps onto itself
  // Without a minus sign the largest value is 2^63 - 1, one less than the limit for d.
  if (d > kLimit - 1) return std::nullopt;
  return std::chrono::nanoseconds{int64_t(d)};
}

std::string formatDuration(std::chrono::nanoseconds dur) {
  int64_t d = dur.count();
  bool neg = d < 0;
  // Subtracting as unsigned also works for the most negative count, whose positive counterpart
  // overflows int64_t.
  uint64_t u = neg ? uint64_t(0) - uint64_t(d) : uint64_t(d);
  std::string out;
  if (u < 1000000000) {
    // Below a second the unit shrinks: 1.2ms, 3µs, 7ns.
    int prec = 0;
    if (u == 0) return "0s";
    if (u < 1000) {
      out = "ns";
    } else if (u < 1000000) {
      prec = 3;
      out = "\xC2\xB5s";
    } else {
      prec = 6;
      out = "ms";
    }
    u = prependFraction(out, u, prec);
    prependInt(out, u);
  } else {
    out = "s";
    u = prependFraction(out, u, 9);
    // From one second up, smaller units stay even when zero: 3600 seconds gives "0s", then "0m0s",
    // then "1h0m0s".
    prependInt(out, u % 60);
    u /= 60;
    if (u > 0) {
      out.insert(0, "m");
      prependInt(out, u % 60);
      u /= 60;
      if (u > 0) {
        out.insert(0, "h");
        prependInt(out, u);
      }
    }
  }
  if (neg) out.insert(0, "-");
  return out;
}

}  // namespace base
