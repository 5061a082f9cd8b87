/*
 * Checks the header list helpers, the plain-text response builder and the reader that turns memory
 * and file segments into one stream of bytes. The reader tests share a fixture that writes a
 * twenty-byte file and opens it read-only, and their segments name a source, an offset and a
 * length.
 */
#include "http_types.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "serving_support.h"
#include "temp_dir.h"

namespace lumaro {
namespace {

TEST(Headers, LookupIgnoresCaseAndSetReplacesEveryDuplicate) {
  HeaderList headers{{"content-type", "a"}, {"X-One", "1"}, {"Content-Type", "b"}};
  ASSERT_NE(findHeader(headers, "CONTENT-TYPE"), nullptr);
  EXPECT_EQ(*findHeader(headers, "CONTENT-TYPE"), "a");
  EXPECT_EQ(findHeader(headers, "Content-Typ"), nullptr);

  // The new value goes into the first match, which keeps its place and its own spelling of the
  // name; later matches are removed.
  setHeader(headers, "Content-Type", "c");
  EXPECT_EQ(headers, (HeaderList{{"content-type", "c"}, {"X-One", "1"}}));
  setHeader(headers, "X-Two", "2");
  EXPECT_EQ(headers.back(), (std::pair<std::string, std::string>{"X-Two", "2"}));
}

TEST(TextResponse, IsPlainTextWithALineFeed) {
  HttpResponse response = HttpResponse::text(404, "404 page not found");
  EXPECT_EQ(response.status, 404);
  EXPECT_EQ(testing::headerOf(response, "Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(testing::bodyOf(response), "404 page not found\n");
  // 18 characters of text plus the line feed.
  EXPECT_EQ(response.contentLength(), 19);
}

class BodyReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::writeFile(dir_.file("data"), "0123456789abcdefghij");
    file_ = std::make_shared<const UniqueFd>(::open(dir_.file("data").c_str(), O_RDONLY));
    ASSERT_TRUE(file_->valid());
  }
  testing::TempDir dir_;
  SharedFd file_;
};

TEST_F(BodyReaderTest, ReadsMemoryAndFileRegionsInOrderAcrossSmallBuffers) {
  auto memory = std::make_shared<const std::string>("<head>|<tail>");
  // The lengths add up to 7 + 10 + 0 + 7 = 24. The zero-length segment must be skipped: a read
  // that returned 0 there would look like the end of the body.
  std::vector<BodySegment> segments{{memory, nullptr, 0, 7},
                                    {nullptr, file_, 5, 10},
                                    {memory, nullptr, 6, 0},
                                    {memory, nullptr, 6, 7}};
  BodyReader reader(segments);
  EXPECT_EQ(reader.remaining(), 24);
  std::string body;
  char buffer[3];
  int64_t got;
  while ((got = reader.read(buffer, sizeof buffer)) > 0) body.append(buffer, got);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(body, "<head>|56789abcde|<tail>");
  EXPECT_EQ(reader.remaining(), 0);
}

TEST_F(BodyReaderTest, AFileShorterThanItsSegmentIsAnError) {
  BodyReader reader({{nullptr, file_, 15, 10}});  // only 5 bytes are there
  char buffer[64];
  EXPECT_EQ(reader.read(buffer, sizeof buffer), 5);
  // Cleared so that the EIO checked below can only come from the second read.
  errno = 0;
  EXPECT_EQ(reader.read(buffer, sizeof buffer), -1);
  EXPECT_EQ(errno, EIO);
}

}  // namespace
}  // namespace lumaro
