#include "model/match.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Position by position, folding both sides when the text has no upper-case ASCII letter:
// where the first match starts, or npos.
size_t referencePosition(const std::string& text, const std::string& hay) {
  bool fold = true;
  for (char c : text) fold = fold && !(c >= 'A' && c <= 'Z');
  auto low = [&](char c) { return fold && c >= 'A' && c <= 'Z' ? char(c | 0x20) : c; };
  for (size_t i = 0; i + text.size() <= hay.size(); ++i) {
    size_t j = 0;
    while (j < text.size() && low(hay[i + j]) == text[j]) ++j;
    if (j == text.size()) return i;
  }
  return Needle::npos;
}

// The vector widths this machine has, beside the scalar search.
std::vector<Needle::Width> widths() {
  std::vector<Needle::Width> w{Needle::Width::Sse2, Needle::Width::Avx2};
  std::erase_if(w, [](Needle::Width x) { return x > Needle::widest(); });
  return w;
}

bool reference(const std::string& text, const std::string& hay) {
  return referencePosition(text, hay) != Needle::npos;
}

// Every vector width and the scalar search agree on whether and where the text is found,
// and with the reference.
bool bothWays(const Needle& n, const std::string& hay) {
  const auto* p = reinterpret_cast<const uint8_t*>(hay.data());
  const size_t at = referencePosition(n.text(), hay);
  const bool scalar = n.foundInScalar(p, hay.size());
  EXPECT_EQ(n.foundIn(p, hay.size()), scalar) << "text '" << n.text() << "' in '" << hay << "'";
  EXPECT_EQ(n.find(p, hay.size()), at) << "text '" << n.text() << "' in '" << hay << "'";
  EXPECT_EQ(n.findScalar(p, hay.size()), at) << "text '" << n.text() << "' in '" << hay << "'";
  for (Needle::Width w : widths()) {
    EXPECT_EQ(n.foundIn(p, hay.size(), w), scalar)
        << "width " << int(w) << ", text '" << n.text() << "' in '" << hay << "'";
    EXPECT_EQ(n.find(p, hay.size(), w), at)
        << "width " << int(w) << ", text '" << n.text() << "' in '" << hay << "'";
  }
  return scalar;
}

TEST(Needle, CaseIsIgnoredOnlyForATextWithoutUpperCase) {
  const struct {
    const char* text;
    const char* hay;
    bool found;
  } cases[] = {
      {"abc", "xxABCxx", true},   {"abc", "xxAbCxx", true},  {"Abc", "xxabcxx", false},
      {"Abc", "xxAbcxx", true},   {"ABC", "xxAbcxx", false}, {"a-1", "A-1", true},
      // Only ASCII letters fold: the bytes of "é" and "É" differ.
      {"\xc3\xa9", "\xc3\x89", false}, {"\xc3\xa9t\xc3\xa9", "\xc3\xa9T\xc3\xa9", true},
      // Letters next to the ASCII range ('@', '[', '`', '{') never fold.
      {"`", "@", false},          {"{", "[", false},         {"z", "Z", true},
      {"", "", true},             {"", "abc", true},         {"abc", "ab", false},
      // Line breaks and zero bytes are bytes like any other.
      {"a\nb", "xa\nby", true},   {"a\nb", "a b", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + c.hay);
    Needle n{std::string(c.text)};
    EXPECT_EQ(bothWays(n, c.hay), c.found);
  }
  std::string zeros("ab\0cd", 5);
  EXPECT_TRUE(bothWays(Needle(std::string("b\0c", 3)), zeros));
  EXPECT_FALSE(bothWays(Needle(std::string("b\0d", 3)), zeros));
}

// Every text length against every hay length, with the match at every place: the blocks of
// sixteen, their overlapping last block and the short forms meet at every boundary.
TEST(Needle, FindsAMatchAtEveryPlaceOfEveryLength) {
  for (size_t m = 1; m <= 20; ++m) {
    const std::string text(m - 1, 'q');
    const std::string needle = text + "z";
    for (size_t n = 0; n <= 70; ++n) {
      const std::string plain(n, 'q');
      EXPECT_FALSE(bothWays(Needle(needle), plain));
      for (size_t at = 0; at + m <= n; ++at) {
        std::string hay = plain;
        hay[at + m - 1] = 'Z';  // folded: the text has no upper case
        ASSERT_TRUE(bothWays(Needle(needle), hay)) << "m=" << m << " n=" << n << " at=" << at;
        EXPECT_FALSE(bothWays(Needle(text + "Z" + "Q"), hay));
      }
    }
  }
}

// The scan looks first at the text's rarest bytes: with them at every place of the text,
// and the text at every place of hays of every length around the vector widths, each
// width finds it and nothing that differs from it in one byte.
TEST(Needle, FindsATextWhereverItsRareBytesLie) {
  for (size_t m = 1; m <= 34; m += (m < 4 ? 1 : 5)) {
    for (size_t rare = 0; rare < m; ++rare) {
      for (bool fold : {true, false}) {
        std::string text(m, 'e');
        text[rare] = fold ? 'q' : 'Q';
        if (m > 2) text[m - 1 - rare / 2] = fold ? 'z' : 'Z';  // a second rare byte
        const Needle needle(text);
        ASSERT_EQ(needle.ignoresCase(), fold);
        for (size_t n = m; n <= 100; n += (n < 70 ? 1 : 7)) {
          for (size_t at = 0; at + m <= n; at += 1 + at / 8) {
            std::string hay(n, 'E');
            hay.replace(at, m, text);
            if (fold) {
              // Folded: the hay shows the text in upper case.
              for (size_t i = at; i < at + m; ++i) hay[i] = char(std::toupper(uint8_t(hay[i])));
            }
            ASSERT_TRUE(bothWays(needle, hay))
                << "m=" << m << " rare=" << rare << " n=" << n << " at=" << at;
            // One byte off, at the rare place or the last: not found.
            for (size_t off : {at + rare, at + m - 1}) {
              std::string miss = hay;
              miss[off] = char(miss[off] ^ 0x01);
              ASSERT_FALSE(bothWays(needle, miss))
                  << "m=" << m << " rare=" << rare << " n=" << n << " off=" << off;
            }
          }
        }
      }
    }
  }
}

// Folding touches ASCII letters alone, at the probes' places as elsewhere: the bytes next
// to the letters ('@', '[', '`', '{') and bytes that differ from a letter by the case bit
// only outside the ASCII range never match it.
TEST(Needle, FoldsOnlyAsciiLettersWhereverTheyLie) {
  const struct {
    const char* text;
    const char* hay;
    bool found;
  } cases[] = {
      {"q", "Q", true},
      {"q", "\xd1", false},  // 'Q' | 0x80
      {"`q`", "`Q`", true},
      {"`q`", "@Q@", false},
      {"{zz{", "{ZZ{", true},
      {"{zz{", "[ZZ[", false},
      {"x\xe1x", "X\xc1X", false},  // Latin-1 letters do not fold
      {"x\xe1x", "X\xe1X", true},
      {"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzq", "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZQ", true},
      {"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzq", "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZq", true},
      {"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzq", "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ\xd1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + c.hay);
    for (const std::string& pad : {std::string(), std::string(40, '.')})
      EXPECT_EQ(bothWays(Needle(c.text), pad + c.hay + pad), c.found);
  }
}

TEST(Needle, AgreesWithAPlainSearchOnRandomBytes) {
  std::mt19937 rng(7);
  static const char kBytes[] = "aAbB\xc3\xa9\n\xff\0z";
  const std::string alphabet(kBytes, sizeof kBytes - 1);
  auto text = [&](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
    return s;
  };
  for (int i = 0; i < 20000; ++i) {
    const std::string hay = text(rng() % 90);
    std::string t = text(1 + rng() % 5);
    if (!hay.empty() && rng() % 2) {
      const size_t at = rng() % hay.size();
      t = hay.substr(at, 1 + rng() % 6);
    }
    Needle n(t);
    ASSERT_EQ(bothWays(n, hay), reference(t, hay)) << "text '" << t << "' hay '" << hay << "'";
  }
}

// A hay that ends where readable memory ends: no form of the search reads past it.
TEST(Needle, NeverReadsPastTheHay) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  void* mem = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  ASSERT_EQ(mprotect(static_cast<uint8_t*>(mem) + page, page, PROT_NONE), 0);
  uint8_t* end = static_cast<uint8_t*>(mem) + page;
  for (size_t n = 0; n <= 64; ++n) {
    uint8_t* hay = end - n;
    std::memset(hay, 'a', n);
    for (size_t m = 1; m <= 20; ++m) {
      const Needle found(std::string(m, 'a')), missing(std::string(m - 1, 'a') + "b");
      EXPECT_EQ(found.foundIn(hay, n), m <= n);
      EXPECT_FALSE(missing.foundIn(hay, n));
      EXPECT_EQ(found.foundInScalar(hay, n), m <= n);
      for (Needle::Width w : widths()) {
        EXPECT_EQ(found.foundIn(hay, n, w), m <= n);
        EXPECT_FALSE(missing.foundIn(hay, n, w));
      }
    }
  }
  munmap(mem, 2 * page);
}

}  // namespace
