/*
 * Checks escapePathSegment against a table: unreserved characters pass unchanged, other bytes
 * become upper-case %XX, and a segment of exactly one or two dots is escaped although three dots
 * are kept.
 */
#include "path_segment.h"

#include <gtest/gtest.h>

namespace lumaro {
namespace {

TEST(EscapePathSegmentTest, KeepsOnlyUnreservedCharacters) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"doc-1_A.b~", "doc-1_A.b~"},
      {"a/b c", "a%2Fb%20c"},
      {"?#%&+=;:@,", "%3F%23%25%26%2B%3D%3B%3A%40%2C"},
      {"文档", "%E6%96%87%E6%A1%A3"},
      {std::string("a\0b", 3), "a%00b"},
      {".", "%2E"},
      {"..", "%2E%2E"},
      {"...", "..."},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(escapePathSegment(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace lumaro
