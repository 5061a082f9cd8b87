/*
 * Feeds literal request text to parseRequestHead and parseRequestBody and checks whether they
 * report complete, incomplete or failed. The head is parsed first; its length says where the body
 * starts, and the resulting RequestHead then goes to the body parser, which takes the framing from
 * it and writes the decoded body into its request. Both parsers are given partial input as well,
 * since a caller may hold just the bytes that have arrived so far. Faults carry an HTTP status and
 * a fixed message, and the tests pin both.
 */
#include "http_request_parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "url_path.h"

namespace lumaro {
namespace {

// The default limits matter to the fault table: they must refuse a declared body of 1048577 bytes
// and a head of about 70000 bytes.
const RequestLimits kLimits{};

TEST(RequestHead, ParsesMethodDecodedPathQueryAndHeaders) {
  // The leading empty line is skipped but still counts in head.length, which is therefore the text
  // size minus the five bytes of "hello". The path is percent-decoded, even %2F to a slash, while
  // the query stays as sent. Blanks around a header value are trimmed, so "  5 " becomes "5".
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

  // The body parser writes into the head it is given, so it gets a copy and the const reference
  // above stays as parsed.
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
  // The loop ends one byte short of the whole text, so a complete body is never offered: cut =
  // headLength leaves an empty body and the last cut leaves "ab". Both must ask for more input
  // instead of failing.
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
  // Neither request has a body, so the length of the first head is also the offset of the second
  // request. The two lengths must add up to the whole text, or bytes would be lost or read twice
  // between requests.
  HeadParse second = parseRequestHead(std::string_view(text).substr(first.head.length), kLimits);
  ASSERT_EQ(second.state, ParseState::Complete);
  EXPECT_EQ(second.head.request.path, "/b");
  EXPECT_EQ(first.head.length + second.head.length, text.size());
}

TEST(RequestHead, ConnectionOptionsFollowTheVersion) {
  struct Case {
    const char* head;
    bool keepAlive;
  };
  // HTTP/1.1 keeps the connection unless "close" is among the options, and HTTP/1.0 closes it
  // unless "keep-alive" is. Option names are matched without regard to case, and "close" is found
  // behind another option in the list.
  for (const Case& c : {Case{"GET / HTTP/1.1\r\n\r\n", true},
                        Case{"GET / HTTP/1.1\r\nConnection: Close\r\n\r\n", false},
                        Case{"GET / HTTP/1.1\r\nConnection: upgrade, close\r\n\r\n", false},
                        Case{"GET / HTTP/1.0\r\n\r\n", false},
                        Case{"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true}}) {
    HeadParse parsed = parseRequestHead(c.head, kLimits);
    ASSERT_EQ(parsed.state, ParseState::Complete) << c.head;
    EXPECT_EQ(parsed.head.keepAlive, c.keepAlive) << c.head;
  }
  // The expectation is also matched without regard to case, and the head is complete although the
  // announced body byte has not arrived.
  HeadParse expecting = parseRequestHead(
      "PUT / HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 1\r\n\r\n", kLimits);
  EXPECT_TRUE(expecting.head.expectContinue);
}

struct FaultCase {
  std::string text;
  int status;
  const char* message;
};

// GoogleTest uses this operator to name a failing parameter by its request text; without it the
// struct would be printed as raw bytes.
std::ostream& operator<<(std::ostream& out, const FaultCase& c) { return out << c.text; }

class RequestFaultTest : public ::testing::TestWithParam<FaultCase> {};

// Runs once for each entry of the table below. A failed state is asserted first, so an accepted or
// unfinished request stops here before its fault is compared.
TEST_P(RequestFaultTest, IsRefused) {
  const FaultCase& c = GetParam();
  HeadParse parsed = parseRequestHead(c.text, kLimits);
  ASSERT_EQ(parsed.state, ParseState::Failed);
  EXPECT_EQ(parsed.fault.status, c.status);
  EXPECT_EQ(parsed.fault.message, c.message);
}

// Entries with a blank line at the end have a finished head, so their failure cannot come from
// lack of input. The status separates broken syntax from things understood but not supported:
// "HTTP/1" is malformed and gives 400, while "HTTP/2.0" is well formed and gives 505. Likewise a
// length next to chunked coding is a 400, but gzip coding is a 501. The 413 is decided from the
// declared length alone, as no body bytes follow.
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
  // Chunk sizes are hexadecimal: "A" announces the ten bytes of ", chunked!". The extension after
  // the semicolon and the trailer field are read past and leave no trace in the body. "NEXT"
  // stands for the start of a following request.
  const std::string body = "5;name=x\r\nhello\r\nA\r\n, chunked!\r\n0\r\nTrailer: 1\r\n\r\nNEXT";
  HeadParse parsed = parseRequestHead(head + body, kLimits);
  ASSERT_EQ(parsed.state, ParseState::Complete);
  EXPECT_TRUE(parsed.head.chunked);
  // Subtracting 4 leaves out "NEXT", so the longest cut lacks just the final line feed of the
  // message. Each cut gets a fresh copy of the head because parsing may write to its body.
  for (size_t cut = 0; cut < body.size() - 4; ++cut) {
    RequestHead copy = parsed.head;
    EXPECT_EQ(parseRequestBody(std::string_view(body).substr(0, cut), copy, kLimits).state,
              ParseState::Incomplete)
        << cut;
  }
  BodyParse decoded = parseRequestBody(body, parsed.head, kLimits);
  ASSERT_EQ(decoded.state, ParseState::Complete);
  EXPECT_EQ(parsed.head.request.body, "hello, chunked!");
  // The consumed count must cover the trailer and the closing blank line, but nothing of the next
  // request.
  EXPECT_EQ(body.substr(decoded.consumed), "NEXT");
}

TEST(RequestBody, RefusesBrokenOrOversizedChunks) {
  RequestLimits small;
  // With a limit of 8, a single chunk of 9 is refused on its size line, before any data. Two
  // chunks of 5 pass one by one but add up to 10, so the limit applies to the sum.
  small.maxBody = 8;
  struct Case {
    const char* body;
    int status;
  };
  for (const Case& c : {Case{"zz\r\n", 400}, Case{"3\r\nabcX\r\n", 400}, Case{"9\r\n", 413},
                        Case{"5\r\nabcde\r\n5\r\nfghij\r\n", 413}}) {
    // A head built by hand is enough here, because the chunked flag selects the framing.
    RequestHead head;
    head.chunked = true;
    BodyParse parsed = parseRequestBody(c.body, head, small);
    EXPECT_EQ(parsed.state, ParseState::Failed) << c.body;
    EXPECT_EQ(parsed.fault.status, c.status) << c.body;
  }
}

TEST(PercentDecode, DecodesEveryByteAndRejectsBrokenEscapes) {
  // Hex digits are accepted in either case and a plus sign stays a plus sign. The expected string
  // needs its explicit length of 7, since it starts with a zero byte that would otherwise end it.
  EXPECT_EQ(percentDecode("%00%2f%2F%e4%B8%BB+"), std::string("\0//\xe4\xb8\xbb+", 7));
  EXPECT_EQ(percentDecode("plain"), "plain");
  // In "a%%20" the first percent sign is followed by another one, not by two hex digits; the valid
  // escape after it does not rescue the string.
  for (const char* broken : {"%", "%1", "%g0", "a%%20"}) {
    EXPECT_EQ(percentDecode(broken), std::nullopt) << broken;
  }
}

}  // namespace
}  // namespace lumaro
