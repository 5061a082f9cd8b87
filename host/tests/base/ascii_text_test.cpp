/*
 * Checks two case-insensitive comparisons and the lowering of a sentence's first word. Small
 * tables feed the functions, and a failing row names itself by its label or input. The comparison
 * rows concentrate on bytes that a bare case-bit trick would wrongly treat as equal.
 */
#include "ascii_text.h"

#include <gtest/gtest.h>

#include <string>

namespace lumaro {
namespace {

struct CompareCase {
  const char* name;
  std::string a;
  std::string b;
  bool equal;
};

TEST(AsciiText, ComparesLettersWithoutCaseAndEverythingElseExactly) {
  const CompareCase cases[] = {
      {"same", "Content-Length", "Content-Length", true},
      {"other case", "content-LENGTH", "Content-Length", true},
      {"longer", "Content-Lengths", "Content-Length", false},
      {"empty", "", "", true},
      // '@' and '`', '[' and '{' differ by the case bit but are not letters.
      {"at and backtick", "@", "`", false},
      {"brackets", "[", "{", false},
      // Bytes above ASCII are compared as they are, whatever the locale.
      {"latin-1 capitals", "\xC9", "\xE9", false},
      {"nul inside", std::string("Ho\0st", 5), "Host", false},
  };
  // Both argument orders are tried, so a comparison that stops at the end of its first argument
  // would fail on the "longer" row.
  for (const CompareCase& c : cases) {
    EXPECT_EQ(equalsIgnoreCase(c.a, c.b), c.equal) << c.name;
    EXPECT_EQ(equalsIgnoreCase(c.b, c.a), c.equal) << c.name << " (swapped)";
  }
  EXPECT_TRUE(startsWithIgnoreCase("LOCATION: /x", "location:"));
  EXPECT_FALSE(startsWithIgnoreCase("Loc", "location:"));
}

TEST(AsciiText, LowersOnlyTheCapitalOfAnOrdinaryFirstWord) {
  // "EOF" keeps its capitals because its second letter is a capital too, and the lone "A" also
  // stays as it is.
  const std::pair<std::string, std::string> cases[] = {
      {"Permission denied", "permission denied"},
      {"EOF reached", "EOF reached"},
      {"already lower", "already lower"},
      {"A", "A"},
      {"", ""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(lowerFirstWord(input), expected) << input;
}

}  // namespace
}  // namespace lumaro
