/*
 * Checks that validUtf8 passes well-formed text through and puts one U+FFFD in place of a bad
 * byte. A broken sequence therefore yields as many marks as it has bytes: the surrogate ED A0 80
 * gives three, not one.
 */
#include "utf8_text.h"

#include <gtest/gtest.h>

namespace lumaro {
namespace {

struct Utf8Case {
  const char* name;
  std::string input;
  std::string expected;
};

// U+FFFD encoded as UTF-8, three bytes long.
const std::string kBad = "\xEF\xBF\xBD";

TEST(ValidUtf8, KeepsWellFormedTextAndReplacesEachBadByte) {
  const Utf8Case cases[] = {
      {"ascii", "last read: '{'", "last read: '{'"},
      {"chinese", "准备游戏", "准备游戏"},
      {"four-byte", "\xF0\x9F\x8E\xB2", "\xF0\x9F\x8E\xB2"},
      {"stray continuation", "a\x84z", "a" + kBad + "z"},
      {"flipped brace", "'\x84\"code\"", "'" + kBad + "\"code\""},
      {"truncated sequence at end", "ok\xE5\x87", "ok" + kBad + kBad},
      {"overlong slash", "\xC0\xAF", kBad + kBad},
      {"overlong three-byte", "\xE0\x80\xAF", kBad + kBad + kBad},
      {"surrogate", "\xED\xA0\x80", kBad + kBad + kBad},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", kBad + kBad + kBad + kBad},
      {"nul kept", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const Utf8Case& c : cases) EXPECT_EQ(validUtf8(c.input), c.expected) << c.name;
}

}  // namespace
}  // namespace lumaro
