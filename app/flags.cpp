#include "app/flags.h"

#include <cstdint>
#include <cstdio>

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
    print = print || digit != '0';
    if (print) digits.insert(digits.begin(), digit);
    v /= 10;
  }
  if (print) out.insert(0, "." + digits);
  return v;
}

void prependInt(std::string& out, uint64_t v) { out.insert(0, std::to_string(v)); }

// One UTF-8 sequence at s[i]: its code point and length, or length 0 when invalid.
std::pair<uint32_t, size_t> decodeUtf8(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return {c, 1};
  size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (len == 0 || c > 0xF4 || i + len > s.size()) return {0, 0};
  uint32_t cp = c & (0x7F >> len);
  for (size_t k = 1; k < len; k++) {
    if ((b(i + k) & 0xC0) != 0x80) return {0, 0};
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
  return {cp, len};
}

std::optional<bool> parseBool(std::string_view s) {
  for (std::string_view t : {"1", "t", "T", "true", "TRUE", "True"})
    if (s == t) return true;
  for (std::string_view f : {"0", "f", "F", "false", "FALSE", "False"})
    if (s == f) return false;
  return std::nullopt;
}

void appendHex(std::string& out, uint32_t v, int digits) {
  static const char hex[] = "0123456789abcdef";
  for (int k = digits - 1; k >= 0; k--) out += hex[(v >> (4 * k)) & 0xF];
}

}  // namespace

std::optional<std::chrono::nanoseconds> parseDuration(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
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
    if (!pre && !post) return std::nullopt;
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
      v += uint64_t(double(f) * (double(unit->ns) / scale));
      if (v > kLimit) return std::nullopt;
    }
    d += v;
    if (d > kLimit) return std::nullopt;
  }
  if (neg) return std::chrono::nanoseconds{int64_t(-d)};  // -2^63 wraps onto itself
  if (d > kLimit - 1) return std::nullopt;
  return std::chrono::nanoseconds{int64_t(d)};
}

std::string formatDuration(std::chrono::nanoseconds dur) {
  int64_t d = dur.count();
  bool neg = d < 0;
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

std::string quoteString(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    auto [cp, len] = decodeUtf8(s, i);
    if (len == 0) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(s[i]), 2);
      i++;
      continue;
    }
    std::string_view raw = s.substr(i, len);
    i += len;
    switch (cp) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\a': out += "\\a"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\v': out += "\\v"; continue;
      default: break;
    }
    if (cp < 0x20 || cp == 0x7F) {
      out += "\\x";
      appendHex(out, cp, 2);
    } else if ((cp >= 0x80 && cp < 0xA0) || cp == 0xAD || cp == 0xFEFF) {
      out += "\\u";
      appendHex(out, cp, 4);
    } else {
      out += raw;
    }
  }
  out += '"';
  return out;
}

std::string usageText(const std::string& programName) {
  return "Usage: " + programName + " [OPTIONS] <filename(s)>\nOptions:\n" +
         "  -readonly\n    \tOpen the files read-only, under a shared lock\n" +
         "  -timeout duration\n    \tDB file open timeout (default " +
         formatDuration(DefaultDBOpenTimeout) + ")\n";
}

CommandLine parseCommandLine(const std::vector<std::string>& argv, const std::string& programName,
                             std::ostream& err) {
  CommandLine cl;
  auto fail = [&](const std::string& line) {
    if (!line.empty()) err << line << '\n';
    err << usageText(programName);
    return cl;  // ok stays false
  };
  size_t i = 1;
  while (i < argv.size()) {
    const std::string& a = argv[i];
    if (a.size() < 2 || a[0] != '-') break;  // first file name ("-" alone is one)
    size_t dashes = 1;
    if (a[1] == '-') {
      dashes = 2;
      if (a.size() == 2) {  // "--" ends the options and is dropped
        i++;
        break;
      }
    }
    std::string name = a.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return fail("bad flag syntax: " + a);
    i++;
    bool hasValue = false;
    std::string value;
    if (size_t eq = name.find('=', 1); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      hasValue = true;
    }
    if (name == "readonly") {
      // A switch takes its value only after an equals sign.
      const std::optional<bool> on = hasValue ? parseBool(value) : true;
      if (!on) return fail("invalid boolean value " + quoteString(value) + " for -" + name + ": parse error");
      cl.args.ReadOnly = *on;
      continue;
    }
    if (name != "timeout") {
      if (name == "h" || name == "help") return fail("");
      return fail("flag provided but not defined: -" + name);
    }
    if (!hasValue && i < argv.size()) {
      value = argv[i++];
      hasValue = true;
    }
    if (!hasValue) return fail("flag needs an argument: -" + name);
    auto d = parseDuration(value);
    if (!d) return fail("invalid value " + quoteString(value) + " for flag -" + name + ": parse error");
    cl.args.DBOpenTimeout = *d;
  }
  cl.files.assign(argv.begin() + std::min(i, argv.size()), argv.end());
  cl.ok = true;
  return cl;
}
