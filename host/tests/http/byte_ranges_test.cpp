/*
 * Checks how a Range header is planned and how the plan becomes an HTTP answer. A table sends
 * headers and sizes through planRanges alone and compares the outcome and the ranges. The
 * ServeContent tests then pass whole requests to serveContent and look at status, headers and body
 * segments, with content held either in a shared string or behind an open file descriptor.
 */
#include "byte_ranges.h"

#include <fcntl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "serving_support.h"
#include "temp_dir.h"

namespace lumaro {
namespace {

using testing::bodyOf;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testing::headerOf;
using testing::makeRequest;

// Expected ranges are pairs of first offset and length, not first and last as in the header:
// "bytes=900-1999" over 1000 bytes is {900, 100}. Whole and Unsatisfiable rows expect an empty
// list.
struct PlanCase {
  const char* header;  // nullptr: no Range header
  int64_t size;
  RangeOutcome outcome;
  std::vector<std::pair<int64_t, int64_t>> ranges;  // first, length
};

// GoogleTest prints a failing parameter with this. The null header needs its own text because
// streaming a null char pointer is not allowed.
std::ostream& operator<<(std::ostream& out, const PlanCase& c) {
  return out << (c.header ? c.header : "(none)") << " over " << c.size;
}

class PlanRangesTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanRangesTest, DecidesWhatToSend) {
  const PlanCase& c = GetParam();
  // planRanges takes a pointer and reads null as "no header", so the text needs a string that
  // lives through the call.
  std::string header = c.header ? c.header : "";
  RangePlan plan = planRanges(c.header ? &header : nullptr, c.size);
  EXPECT_EQ(plan.outcome, c.outcome);
  std::vector<std::pair<int64_t, int64_t>> got;
  for (const auto& range : plan.ranges) got.emplace_back(range.first, range.length);
  // The match is order-sensitive, which is what proves that ranges come back as asked and not
  // sorted.
  EXPECT_THAT(got, ElementsAreArray(c.ranges));
}

constexpr auto kWhole = RangeOutcome::Whole;
constexpr auto kPartial = RangeOutcome::Partial;
constexpr auto kRefused = RangeOutcome::Unsatisfiable;

// The last position is inclusive, so 0-99 is 100 bytes, and a suffix counts from the end, so -500
// over 1000 starts at 500. A number too long for 64 bits is still well formed: as an end it is
// clamped, as a start it lies past the content and is refused.
INSTANTIATE_TEST_SUITE_P(
    Rfc9110, PlanRangesTest,
    ::testing::Values(
        PlanCase{nullptr, 1000, kWhole, {}},
        // Single ranges: closed, open, suffix; ends past the content are clamped.
        PlanCase{"bytes=0-99", 1000, kPartial, {{0, 100}}},
        PlanCase{"bytes=500-", 1000, kPartial, {{500, 500}}},
        PlanCase{"bytes=-500", 1000, kPartial, {{500, 500}}},
        PlanCase{"bytes=-5000", 1000, kPartial, {{0, 1000}}},
        PlanCase{"bytes=900-1999", 1000, kPartial, {{900, 100}}},
        PlanCase{"bytes=999-999", 1000, kPartial, {{999, 1}}},
        PlanCase{"bytes=0-99999999999999999999999", 1000, kPartial, {{0, 1000}}},
        // Several ranges, in the order asked; unsatisfiable ones are dropped.
        PlanCase{"bytes=0-0,-1", 1000, kPartial, {{0, 1}, {999, 1}}},
        PlanCase{"bytes=500-599, 0-9", 1000, kPartial, {{500, 100}, {0, 10}}},
        PlanCase{"bytes=0-99,2000-3000", 1000, kPartial, {{0, 100}}},
        PlanCase{" bytes=0-1 , , 5-6 ", 1000, kPartial, {{0, 2}, {5, 2}}},
        PlanCase{"BYTES=0-9", 1000, kPartial, {{0, 10}}},
        // Together more than the content: the whole content once instead.
        PlanCase{"bytes=0-599,400-999", 1000, kWhole, {}},
        PlanCase{"bytes=0-,0-", 1000, kWhole, {}},
        // Nothing satisfiable.
        PlanCase{"bytes=1000-", 1000, kRefused, {}},
        PlanCase{"bytes=1000-1100, 2000-", 1000, kRefused, {}},
        PlanCase{"bytes=-0", 1000, kRefused, {}},
        PlanCase{"bytes=99999999999999999999999-", 1000, kRefused, {}},
        // Malformed byte-range sets.
        PlanCase{"bytes=", 1000, kRefused, {}}, PlanCase{"bytes=,", 1000, kRefused, {}},
        PlanCase{"bytes=abc", 1000, kRefused, {}}, PlanCase{"bytes=5-1", 1000, kRefused, {}},
        PlanCase{"bytes=1-2-3", 1000, kRefused, {}}, PlanCase{"bytes=--5", 1000, kRefused, {}},
        PlanCase{"bytes=0 - 5", 1000, kRefused, {}}, PlanCase{"bytes=0-5,x", 1000, kRefused, {}},
        PlanCase{"bytes", 1000, kRefused, {}},
        // Other units are ignored.
        PlanCase{"items=0-5", 1000, kWhole, {}}, PlanCase{"none", 1000, kWhole, {}},
        // An empty file is sent whole whatever range is asked, unless the header is broken.
        PlanCase{"bytes=0-99", 0, kWhole, {}}, PlanCase{"bytes=-5", 0, kWhole, {}},
        PlanCase{"bytes=x", 0, kRefused, {}}));

ServedContent memoryContent(std::string data, std::string type = "text/plain") {
  ServedContent content;
  content.contentType = std::move(type);
  // The size has to be taken before the next statement moves the string away.
  content.size = static_cast<int64_t>(data.size());
  content.memory = std::make_shared<const std::string>(std::move(data));
  return content;
}

// The byte at offset i is the digit i % 10, so expected slices can be written by hand: offsets 0
// to 4 read "01234".
std::string digits(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text.push_back(static_cast<char>('0' + i % 10));
  return text;
}

TEST(ServeContent, WholeContentAdvertisesRangesAndKeepsExtraHeaders) {
  auto content = memoryContent(digits(100), "audio/mpeg");
  HttpResponse response =
      serveContent(makeRequest("GET", "/x"), content, {{"Cache-Control", "private, no-store"}});
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(headerOf(response, "Content-Type"), "audio/mpeg");
  EXPECT_EQ(headerOf(response, "Accept-Ranges"), "bytes");
  EXPECT_EQ(headerOf(response, "Cache-Control"), "private, no-store");
  // A full answer carries no Content-Range; that header belongs to 206 and 416.
  EXPECT_EQ(headerOf(response, "Content-Range"), "");
  EXPECT_EQ(bodyOf(response), digits(100));
}

TEST(ServeContent, SingleRangeOfAFileIsAFileRegion) {
  lumaro::testing::TempDir dir;
  std::string data = digits(4096);
  lumaro::testing::writeFile(dir.file("media"), data);
  ServedContent content;
  content.contentType = "audio/wav";
  content.size = static_cast<int64_t>(data.size());
  // The content shares ownership of the descriptor, so the response segment can go on reading from
  // it after serveContent returns.
  content.file = std::make_shared<const UniqueFd>(::open(dir.file("media").c_str(), O_RDONLY));
  ASSERT_TRUE(content.file->valid());

  HttpResponse response =
      serveContent(makeRequest("GET", "/m", {{"Range", "bytes=100-199"}}), content);
  EXPECT_EQ(response.status, 206);
  EXPECT_EQ(headerOf(response, "Content-Range"), "bytes 100-199/4096");
  EXPECT_EQ(headerOf(response, "Content-Type"), "audio/wav");
  EXPECT_EQ(headerOf(response, "Accept-Ranges"), "bytes");
  ASSERT_EQ(response.body.size(), 1u);
  EXPECT_EQ(response.body[0].memory, nullptr);  // streamed from the file, not copied
  // Comparing the shared pointers shows that the segment uses this very descriptor and not a
  // second open of the file.
  EXPECT_EQ(response.body[0].file, content.file);
  EXPECT_EQ(response.contentLength(), 100);
  EXPECT_EQ(bodyOf(response), data.substr(100, 100));
}

TEST(ServeContent, SeveralRangesMakeAMultipartAnswer) {
  auto content = memoryContent(digits(1000), "image/png");
  // Over 1000 bytes, "990-" means offsets 990 to 999, ten bytes starting at digit 0. The two
  // ranges add up to 15 bytes, well under the content size, so they stay separate parts.
  HttpResponse response =
      serveContent(makeRequest("GET", "/x", {{"Range", "bytes=0-4, 990-"}}), content);
  EXPECT_EQ(response.status, 206);
  // With several parts the position of the data stands in the part headers, so the outer answer
  // must not carry one.
  EXPECT_EQ(headerOf(response, "Content-Range"), "");
  std::string type = headerOf(response, "Content-Type");
  const std::string prefix = "multipart/byteranges; boundary=";
  ASSERT_EQ(type.rfind(prefix, 0), 0u) << type;
  std::string boundary = type.substr(prefix.size());
  // The boundary differs from answer to answer, so only its form is checked here: at least 16
  // lowercase hex digits. The expected body is then built around the value received.
  ASSERT_GE(boundary.size(), 16u);
  EXPECT_EQ(boundary.find_first_not_of("0123456789abcdef"), std::string::npos);

  std::string expected = "--" + boundary +
                         "\r\nContent-Type: image/png\r\nContent-Range: bytes 0-4/1000\r\n\r\n"
                         "01234"
                         "\r\n--" +
                         boundary +
                         "\r\nContent-Type: image/png\r\nContent-Range: bytes 990-999/1000\r\n\r\n"
                         "0123456789"
                         "\r\n--" +
                         boundary + "--\r\n";
  EXPECT_EQ(bodyOf(response), expected);
  // The announced length has to include the delimiters and part headers, not just the 15 bytes of
  // data.
  EXPECT_EQ(response.contentLength(), static_cast<int64_t>(expected.size()));

  HttpResponse again =
      serveContent(makeRequest("GET", "/x", {{"Range", "bytes=0-4, 990-"}}), content);
  EXPECT_NE(headerOf(again, "Content-Type"), type) << "each answer draws a fresh boundary";
}

TEST(ServeContent, UnsatisfiableOrMalformedRangesAreRefusedWithTheLength) {
  // One range starts at the end of the content, one runs backwards and one is not a number; all
  // three get the same 416.
  for (const char* range : {"bytes=100-", "bytes=9-3", "bytes=nonsense"}) {
    SCOPED_TRACE(range);
    auto content = memoryContent(digits(100), "video/mp4");
    HttpResponse response =
        serveContent(makeRequest("GET", "/x", {{"Range", range}}), content, {{"X-Extra", "1"}});
    EXPECT_EQ(response.status, 416);
    EXPECT_EQ(headerOf(response, "Content-Range"), "bytes */100");
    // The body is now the error text, so the content's own video type must not be used, while the
    // caller's extra headers are kept.
    EXPECT_EQ(headerOf(response, "Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(headerOf(response, "X-Extra"), "1");
    EXPECT_EQ(bodyOf(response), "requested range not satisfiable\n");
  }
}

TEST(ServeContent, RangesApplyOnlyToUnconditionalGets) {
  auto content = memoryContent(digits(100));
  struct Case {
    const char* method;
    HeaderList headers;
  };
  // The first two rows fail on the method, the third on If-Range. In these cases the Range header
  // is ignored, not refused, so the answer is a 200 with the full length of 100, for HEAD as well.
  for (const Case& c :
       {Case{"HEAD", {{"Range", "bytes=0-9"}}}, Case{"POST", {{"Range", "bytes=0-9"}}},
        Case{"GET", {{"Range", "bytes=0-9"}, {"If-Range", "\"some-tag\""}}}}) {
    SCOPED_TRACE(c.method);
    HttpResponse response = serveContent(makeRequest(c.method, "/x", c.headers), content);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.contentLength(), 100);
  }
}

TEST(ServeContent, EmptyContentHasNoBodySegments) {
  auto content = memoryContent("");
  // No range can be satisfied in zero bytes, yet the plan for an empty content is Whole, so the
  // answer is 200 and not 416.
  HttpResponse response = serveContent(makeRequest("GET", "/x", {{"Range", "bytes=0-9"}}), content);
  EXPECT_EQ(response.status, 200);
  EXPECT_TRUE(response.body.empty());
  EXPECT_THAT(headerOf(response, "Accept-Ranges"), HasSubstr("bytes"));
}

}  // namespace
}  // namespace lumaro
