/*
 * Checks the incremental HTTP/1 request parser. parseRequestHead works on the bytes received so
 * far and reports Incomplete, Complete or Failed; a complete head gives the length at which the
 * body starts. parseRequestBody then takes the bytes after it, adds decoded data to the same
 * RequestHead and reports how many bytes it consumed, which the caller must drop before the next
 * call. The progress of a chunked body lives in that head, so one head has to serve all calls for
 * a request.
 */
#include "http_request_parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "url_path.h"

namespace lumaro {
namespace {

// The default limits. The fault table relies on them being below a 70,000-byte header and a
// content length of 1,048,577, so raising them means changing those rows.
const RequestLimits kLimits{};

TEST(RequestHead, ParsesMethodDecodedPathQueryAndHeaders) {
  // The leading blank line is skipped but still counts in the head's length. In the path, escapes
  // are decoded, so %2F becomes an ordinary slash; the query is kept exactly as sent.
  const std::string text =
      "\r\nPOST /desktop%2Dmedia/a%20b%2Fc?x=%20y&z HTTP/1.1\r\n"
      "Host: 127.0.0.1:80\r\nX-Empty:\r\nContent-Length:  5 \r\n\r\nhello";
  HeadParse parsed = parseRequestHead(text, kLimits);
  ASSERT_EQ(parsed.state, ParseState::Complete) << parsed.fault.message;
  const RequestHead& head = parsed.head;
  EXPECT_EQ(head.request.method, "POST");
  EXPECT_EQ(head.request.path, "/desktop-media/a b/c");
  EXPECT_EQ(head.request.query, "x=%20y&z");
  EXPECT_EQ(head.request.headers,
            (HeaderList{{"Host", "127.0.0.1:80"}, {"X-Empty", ""}, {"Content-Length", "5"}}));
  EXPECT_EQ(head.contentLength, 5);
  EXPECT_TRUE(head.keepAlive);
  EXPECT_EQ(head.length, text.size() - 5);

  // Parsing the body writes into the head it is given, so a copy is used and `head` stays as
  // parsed.
  RequestHead withBody = head;
  BodyParse body = parseRequestBody(std::string_view(text).substr(head.length), withBody, kLimits);
  ASSERT_EQ(body.state, ParseState::Complete);
  EXPECT_EQ(body.consumed, 5u);
  EXPECT_EQ(withBody.request.body, "hello");
}

TEST(RequestHead, EveryPrefixOfARequestIsIncomplete) {
  const std::string text =
      "GET /rooms HTTP/1.1\r\nHost: localhost:1\r\nContent-Length: 3\r\n\r\nabc";
  const size_t headLength = text.size() - 3;
  // Cuts below headLength must leave the head incomplete. From there on the head is complete and 0
  // to 2 of the 3 announced body bytes are present.
  for (size_t cut = 0; cut < text.size(); ++cut) {
    std::string_view prefix(text.data(), cut);
    HeadParse parsed = parseRequestHead(prefix, kLimits);
    if (cut < headLength) {
      EXPECT_EQ(parsed.state, ParseState::Incomplete) << cut;
      continue;
    }
    ASSERT_EQ(parsed.state, ParseState::Complete) << cut;
    BodyParse body = parseRequestBody(prefix.substr(headLength), parsed.head, kLimits);
    EXPECT_EQ(body.state, ParseState::Incomplete) << cut;
  }
}

TEST(RequestHead, PipelinedRequestsAreTakenOneAtATime) {
  const std::string text = "GET /a HTTP/1.1\r\nHost: h\r\n\r\nGET /b HTTP/1.1\r\nHost: h\r\n\r\n";
  HeadParse first = parseRequestHead(text, kLimits);
  ASSERT_EQ(first.state, ParseState::Complete);
  EXPECT_EQ(first.head.request.path, "/a");
  HeadParse second = parseRequestHead(std::string_view(text).substr(first.head.length), kLimits);
  ASSERT_EQ(second.state, ParseState::Complete);
  EXPECT_EQ(second.head.request.path, "/b");
  // The two lengths add up to the whole text, so no byte between the requests is skipped or
  // counted twice.
  EXPECT_EQ(first.head.length + second.head.length, text.size());
}

TEST(RequestHead, ConnectionOptionsFollowTheVersion) {
  struct Case {
    const char* head;
    bool keepAlive;
  };
  // HTTP/1.1 stays open unless told to close, and HTTP/1.0 closes unless told to stay open. Option
  // names are compared without case and are found inside a comma-separated list.
  for (const Case& c : {Case{"GET / HTTP/1.1\r\n\r\n", true},
                        Case{"GET / HTTP/1.1\r\nConnection: Close\r\n\r\n", false},
                        Case{"GET / HTTP/1.1\r\nConnection: upgrade, close\r\n\r\n", false},
                        Case{"GET / HTTP/1.0\r\n\r\n", false},
                        Case{"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true}}) {
    HeadParse parsed = parseRequestHead(c.head, kLimits);
    ASSERT_EQ(parsed.state, ParseState::Complete) << c.head;
    EXPECT_EQ(parsed.head.keepAlive, c.keepAlive) << c.head;
  }
  HeadParse expecting = parseRequestHead(
      "PUT / HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 1\r\n\r\n", kLimits);
  EXPECT_TRUE(expecting.head.expectContinue);
}

// The text is a std::string because some rows are put together at run time with 70,000 filler
// bytes.
struct FaultCase {
  std::string text;
  int status;
  const char* message;
};

// Lets GoogleTest print the refused request itself when a row fails.
std::ostream& operator<<(std::ostream& out, const FaultCase& c) { return out << c.text; }

class RequestFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(RequestFaultTest, IsRefused) {
  const FaultCase& c = GetParam();
  HeadParse parsed = parseRequestHead(c.text, kLimits);
  ASSERT_EQ(parsed.state, ParseState::Failed);
  EXPECT_EQ(parsed.fault.status, c.status);
  EXPECT_EQ(parsed.fault.message, c.message);
}

// The status tells the kinds of refusal apart: 400 for broken syntax or framing, 413 and 431 for
// size, 417, 501 and 505 for features not supported. An oversized Content-Length is refused from
// the head alone, before any body byte arrives.
INSTANTIATE_TEST_SUITE_P(
    Malformed, RequestFaultTest,
    ::testing::Values(
        FaultCase{"GET /a%zz HTTP/1.1\r\n\r\n", 400, "malformed url path"},
        FaultCase{"GET /a%4 HTTP/1.1\r\n\r\n", 400, "malformed url path"},
        FaultCase{"GET /a% HTTP/1.1\r\n\r\n", 400, "malformed url path"},
        FaultCase{"GET /a HTTP/1.1 x\r\n\r\n", 400, "malformed request line"},
        FaultCase{"GET  /a HTTP/1.1\r\n\r\n", 400, "malformed request line"},
        FaultCase{"G(T /a HTTP/1.1\r\n\r\n", 400, "malformed request line"},
        FaultCase{"GET /a HTTP/1\r\n\r\n", 400, "malformed request line"},
        FaultCase{"GET /a HTTP/2.0\r\n\r\n", 505, "http version not supported"},
        FaultCase{"GET http://evil/ HTTP/1.1\r\n\r\n", 400, "unsupported request target"},
        FaultCase{"OPTIONS * HTTP/1.1\r\n\r\n", 400, "unsupported request target"},
        FaultCase{"GET /a HTTP/1.1\r\nNoColon\r\n\r\n", 400, "malformed header field"},
        FaultCase{"GET /a HTTP/1.1\r\nHost : x\r\n\r\n", 400, "malformed header field"},
        FaultCase{"GET /a HTTP/1.1\r\nA: b\r\n folded\r\n\r\n", 400, "malformed header field"},
        FaultCase{"GET /a HTTP/1.1\r\nA: b\rc\r\n\r\n", 400, "malformed header field"},
        FaultCase{"POST /a HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", 400, "invalid content length"},
        FaultCase{"POST /a HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400, "invalid content length"},
        FaultCase{"POST /a HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400,
                  "invalid content length"},
        FaultCase{"POST /a HTTP/1.1\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n",
                  400, "invalid framing"},
        FaultCase{"POST /a HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 501,
                  "transfer encoding not supported"},
        FaultCase{"POST /a HTTP/1.1\r\nContent-Length: 1048577\r\n\r\n", 413,
                  "request body too large"},
        FaultCase{"POST /a HTTP/1.1\r\nExpect: magic\r\n\r\n", 417, "expectation failed"},
        FaultCase{"GET /a HTTP/1.1\r\nX: " + std::string(70000, 'a') + "\r\n\r\n", 431,
                  "request header too large"},
        // Still no end of the head after the limit: refused without waiting for more.
        FaultCase{"GET /a HTTP/1.1\r\nX: " + std::string(70000, 'a'), 431,
                  "request header too large"}));

TEST(RequestBody, DecodesChunksWithExtensionsAndTrailers) {
  const std::string head = "POST /call HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  // Chunk sizes are hexadecimal: "A" announces the ten bytes of ", chunked!". "NEXT" stands for
  // the start of a following request and must not be consumed.
  const std::string body = "5;name=x\r\nhello\r\nA\r\n, chunked!\r\n0\r\nTrailer: 1\r\n\r\nNEXT";
  HeadParse parsed = parseRequestHead(head + body, kLimits);
  ASSERT_EQ(parsed.state, ParseState::Complete);
  EXPECT_TRUE(parsed.head.chunked);
  // The last four bytes are "NEXT", so the loop covers the prefixes that stop short of the closing
  // blank line. A fresh copy of the head is needed per cut, since decoding changes it.
  for (size_t cut = 0; cut < body.size() - 4; ++cut) {
    RequestHead copy = parsed.head;
    EXPECT_EQ(parseRequestBody(std::string_view(body).substr(0, cut), copy, kLimits).state,
              ParseState::Incomplete)
        << cut;
  }
  BodyParse decoded = parseRequestBody(body, parsed.head, kLimits);
  ASSERT_EQ(decoded.state, ParseState::Complete);
  EXPECT_EQ(parsed.head.request.body, "hello, chunked!");
  EXPECT_EQ(body.substr(decoded.consumed), "NEXT");
}

TEST(RequestBody, RefusesBrokenOrOversizedChunks) {
  RequestLimits small;
  small.maxBody = 8;
  struct Case {
    const char* body;
    int status;
  };
  // In order: a size that is not hex, data not followed by a line end, one chunk above the 8-byte
  // limit, and two chunks of 5 that pass it together. The "9" is refused on its size line, without
  // waiting for the data.
  for (const Case& c : {Case{"zz\r\n", 400}, Case{"3\r\nabcX\r\n", 400}, Case{"9\r\n", 413},
                        Case{"5\r\nabcde\r\n5\r\nfghij\r\n", 413}}) {
    RequestHead head;
    head.chunked = true;
    BodyParse parsed = parseRequestBody(c.body, head, small);
    EXPECT_EQ(parsed.state, ParseState::Failed) << c.body;
    EXPECT_EQ(parsed.fault.status, c.status) << c.body;
  }
}

// Feeds `body` the way the server does: `piece` bytes at a time, dropping what each call
// reports consumed.
BodyParse feedInPieces(std::string_view body, size_t piece, RequestHead& head,
                       const RequestLimits& limits) {
  std::string pending;
  BodyParse parse;
  // `piece` must be above zero or the loop would not advance. The last piece may be shorter,
  // because substr cuts the count at the end of the text.
  for (size_t at = 0; at < body.size(); at += piece) {
    pending.append(body.substr(at, piece));
    parse = parseRequestBody(pending, head, limits);
    // A complete or failed parse ends the feeding at once. The `consumed` returned then refers to
    // the last call's buffer, not to the whole body.
    if (parse.state != ParseState::Incomplete) return parse;
    pending.erase(0, parse.consumed);
  }
  return parse;
}

TEST(RequestBody, ChunkedBodyInPiecesDecodesAsWholeAndKeepsNothingButAPartialLine) {
  const std::string body =
      "5;name=x\r\nhello\r\n1\r\n,\r\n9\n chunked!\n0\r\nTrailer: 1\r\nMore: 2\r\n\r\n";
  for (size_t piece : {1, 2, 3, 7, 64}) {
    SCOPED_TRACE(piece);
    RequestHead head;
    head.chunked = true;
    BodyParse parse = feedInPieces(body, piece, head, kLimits);
    ASSERT_EQ(parse.state, ParseState::Complete) << parse.fault.message;
    EXPECT_EQ(head.request.body, "hello, chunked!");
    // The raw counter covers sizes, extensions, line ends and trailers, and comes out the same
    // whatever the piece size.
    EXPECT_EQ(head.chunks.raw, body.size());
  }
  // Chunk data is taken as it comes; only an unfinished size or trailer line stays behind.
  RequestHead head;
  head.chunked = true;
  // Hex 10 announces 16 bytes. The size line takes 4 and the first data 6, so all 10 bytes are
  // consumed although the chunk is unfinished.
  BodyParse parse = parseRequestBody("10\r\nabcdef", head, kLimits);
  EXPECT_EQ(parse.state, ParseState::Incomplete);
  EXPECT_EQ(parse.consumed, 10u);
  EXPECT_EQ(head.request.body, "abcdef");
  parse = parseRequestBody("ghijklmnop\r\n0;ext", head, kLimits);
  EXPECT_EQ(parse.state, ParseState::Incomplete);
  // The other 10 data bytes and their CRLF make 12. "0;ext" has no line end yet, so the caller
  // must keep it and pass it again with what follows.
  EXPECT_EQ(parse.consumed, 12u);
  EXPECT_EQ(head.request.body, "abcdefghijklmnop");
}

TEST(RequestBody, RawFramingCountsAgainstItsOwnLimits) {
  // The limits are set apart so that a row trips the one it names: 60 one-byte chunks stay under
  // the 64 decoded bytes but take 360 raw bytes against 256, and hex 41 is 65, one above maxBody.
  // The trailer rows go past maxHead, 100, while the long extension goes past maxChunkLine, 32.
  RequestLimits limits;
  limits.maxHead = 100;
  limits.maxBody = 64;
  limits.maxChunkedBody = 256;
  limits.maxChunkLine = 32;
  std::string oneByteChunks;
  for (int i = 0; i < 60; ++i) oneByteChunks += "1\r\nx\r\n";  // 60 bytes of data in 360
  std::string manyTrailers = "0\r\n";
  for (int i = 0; i < 12; ++i) manyTrailers += "T: 1234567\r\n";  // complete lines, 144 bytes
  struct Case {
    const char* name;
    std::string body;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"long extension", "1;" + std::string(40, 'e') + "\r\nx\r\n0\r\n\r\n", 400,
       "malformed chunked body"},
      {"long extension still arriving", "1;" + std::string(40, 'e'), 400, "malformed chunked body"},
      {"framing past the raw limit", oneByteChunks + "0\r\n\r\n", 413, "request body too large"},
      {"trailers past the head limit", manyTrailers + "\r\n", 431, "request header too large"},
      {"one trailer line past the head limit", "0\r\nT: " + std::string(120, 'v'), 431,
       "request header too large"},
      {"data past the decoded limit", "41\r\n", 413, "request body too large"},
  };
  for (const Case& c : cases) {
    // The verdict must not depend on how the bytes arrive: one at a time, in fives or all at once.
    for (size_t piece : {size_t{1}, size_t{5}, c.body.size()}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      RequestHead head;
      head.chunked = true;
      BodyParse parse = feedInPieces(c.body, piece, head, limits);
      ASSERT_EQ(parse.state, ParseState::Failed);
      EXPECT_EQ(parse.fault.status, c.status);
      EXPECT_EQ(parse.fault.message, c.message);
      // Even on a refusal the counters stay within their limits, so input that breaks a limit is
      // not counted beyond it.
      EXPECT_LE(head.chunks.raw, limits.maxChunkedBody);
      EXPECT_LE(head.chunks.trailer, limits.maxHead);
    }
  }
  // Within every limit the same framing is accepted.
  RequestHead head;
  head.chunked = true;
  std::string fits;
  // Forty chunks of 6 bytes are 240, and the closing part adds 11, so the raw size is 251 of the
  // 256 allowed.
  for (int i = 0; i < 40; ++i) fits += "1\r\nx\r\n";
  EXPECT_EQ(feedInPieces(fits + "0\r\nT: 1\r\n\r\n", 1, head, limits).state, ParseState::Complete);
  EXPECT_EQ(head.request.body, std::string(40, 'x'));
}

TEST(RequestHead, HeadEndIsFoundFromWhereTheLastLookStopped) {
  const std::string head = "GET / HTTP/1.1\r\nHost: h\r\n\r\n";
  for (size_t cut = 0; cut <= head.size(); ++cut) {
    std::string_view prefix = std::string_view(head).substr(0, cut);
    bool complete = parseRequestHead(prefix, kLimits).state == ParseState::Complete;
    // Looking on from any earlier size at which the head was not complete yet finds the end
    // exactly when it is complete now.
    for (size_t from = 0; from < cut; ++from) {
      // `from` is the size already looked at. The end marker can straddle it: with 26 of the 27
      // bytes seen, only the final LF is new, so the search has to step back over earlier bytes.
      std::string_view before = prefix.substr(0, from);
      if (parseRequestHead(before, kLimits).state == ParseState::Complete) continue;
      EXPECT_EQ(mayHoldHeadEnd(prefix, from), complete) << cut << " from " << from;
    }
  }
  // Bare LFs end a head too. The text has 16 bytes, so only the second LF is new and the first
  // must be found behind the starting point.
  EXPECT_TRUE(mayHoldHeadEnd("GET / HTTP/1.0\n\n", 15));
}

TEST(PercentDecode, DecodesEveryByteAndRejectsBrokenEscapes) {
  // The explicit length of 7 is needed because the expected text starts with a NUL byte. Hex
  // digits of either case are accepted, and "+" stays a plus and does not become a space.
  EXPECT_EQ(percentDecode("%00%2f%2F%e4%B8%BB+"), std::string("\0//\xe4\xb8\xbb+", 7));
  EXPECT_EQ(percentDecode("plain"), "plain");
  for (const char* broken : {"%", "%1", "%g0", "a%%20"}) {
    EXPECT_EQ(percentDecode(broken), std::nullopt) << broken;
  }
}

}  // namespace
}  // namespace lumaro
