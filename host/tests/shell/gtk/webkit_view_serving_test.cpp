// The app scheme in the real web view: the start page on a secure origin, the host's handler
// reached with method, decoded path, headers and body, and files streamed whole and as
// exact byte ranges.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "webkit_view_fixture.h"

namespace lumaro::shell {
namespace {

using nlohmann::json;

// Reads the page that the suite setup loaded; nothing is navigated here. crypto.randomUUID exists
// only in a secure context, and its text form has 36 characters: 32 hex digits and 4 hyphens.
TEST_F(WebViewTest, StartPageIsTheIndexOnASecureAppOrigin) {
  json page = evaluate(
      "return {title: document.title, root: document.getElementById('root')?.textContent,"
      "origin: location.origin, secure: isSecureContext,"
      "uuid: typeof crypto.randomUUID === 'function' ? crypto.randomUUID().length : 0};");
  EXPECT_EQ(page["title"], "fixture index");
  EXPECT_EQ(page["root"], "索引");
  EXPECT_EQ(page["origin"], "lumaro://localhost");
  EXPECT_EQ(page["secure"], true);
  EXPECT_EQ(page["uuid"], 36);

  // An unknown path falls back to the index, as every page route does.
  json fallback = evaluate(fetchScript("/rooms/7"));
  EXPECT_EQ(fallback["status"], 200);
  // Comparing the full text shows that the fallback serves the index itself with status 200, not
  // an error page that merely looks like one.
  EXPECT_EQ(fallback["text"], kIndex);
}

TEST_F(WebViewTest, RequestsReachTheHostHandler) {
  // A null `range` means that the header is not compared, not that it must be absent.
  struct Case {
    const char* name;
    std::string script;
    int status;
    const char* text;
    const char* range;
  };
  std::string unpublished(64, 'a');
  // Both ends of a byte range are included, so 2-5 is four bytes. The suffix form counts from the
  // end: the last 3 of 16 bytes are 13 to 15, "def".
  const Case cases[] = {
      {"unpublished media", fetchScript("/desktop-media/" + unpublished), 404,
       "404 page not found\n", nullptr},
      {"single range", fetchScript("/digits.txt", "{headers: {Range: 'bytes=2-5'}}"), 206, "2345",
       "bytes 2-5/16"},
      {"suffix range", fetchScript("/digits.txt", "{headers: {Range: 'bytes=-3'}}"), 206, "def",
       "bytes 13-15/16"},
      {"whole file", fetchScript("/digits.txt"), 200, kDigits, nullptr},
      {"reserved path", fetchScript("/__shell/other"), 404, "404 page not found\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json answer = evaluate(c.script);
    EXPECT_EQ(answer["status"], c.status);
    EXPECT_EQ(answer["text"], c.text);
    if (c.range != nullptr) EXPECT_EQ(answer["range"], c.range);
  }
}

TEST_F(WebViewTest, FilesStreamWholeAndAsExactRanges) {
  // Sums the bytes' positions weighted by value, so a shifted or truncated body shows.
  const std::string check =
      "const bytes = new Uint8Array(await r.arrayBuffer());"
      "let sum = 0; for (let i = 0; i < bytes.length; i++) sum = (sum * 31 + bytes[i]) % "
      "1000000007;"
      "return {status: r.status, length: bytes.length, sum, range: "
      "r.headers.get('content-range')};";
  // Repeats the page's checksum in C++. The first two bytes are 'a' (97) and 'h' (104), giving 97
  // and then 97 * 31 + 104 = 3111. Values stay below about 31 billion before the remainder, which
  // a JavaScript number holds exactly, so both sides agree.
  auto expectedSum = [](int64_t first, int64_t length) {
    int64_t sum = 0;
    for (int64_t i = first; i < first + length; ++i) {
      sum = (sum * 31 + static_cast<unsigned char>(largeFileByte(i))) % 1000000007;
    }
    return sum;
  };
  json whole = evaluate("const r = await fetch('/fixture/large.bin');" + check);
  EXPECT_EQ(whole["status"], 200);
  EXPECT_EQ(whole["length"], kLargeFileSize);
  EXPECT_EQ(whole["sum"], expectedSum(0, kLargeFileSize));

  json part = evaluate(
      "const r = await fetch('/fixture/large.bin', {headers: {Range: 'bytes=1000000-2999999'}});" +
      check);
  EXPECT_EQ(part["status"], 206);
  EXPECT_EQ(part["length"], 2000000);
  EXPECT_EQ(part["range"], "bytes 1000000-2999999/" + std::to_string(kLargeFileSize));
  // The sum starts at the file's byte 1000000, not at 0, so a body of the right length taken from
  // the wrong offset fails here.
  EXPECT_EQ(part["sum"], expectedSum(1000000, 2000000));
}

TEST_F(WebViewTest, HandlerSeesMethodDecodedPathHeadersAndBody) {
  json posted = evaluate(
      "const r = await fetch('/fixture/echo/caf%C3%A9%20au%2Flait?x=%20y', {method: 'POST',"
      "  headers: {'X-Fixture': 'marked', 'Content-Type': 'text/plain'}, body: 'body 数据'});"
      "return await r.json();");
  // The path arrives percent-decoded, including %2F as a slash, while the query keeps its escapes:
  // x=%20y stays as sent.
  EXPECT_EQ(posted, json({{"method", "POST"},
                          {"path", "/fixture/echo/café au/lait"},
                          {"query", "x=%20y"},
                          {"marker", "marked"},
                          {"body", "body 数据"}}));

  for (const char* method : {"PUT", "DELETE", "PATCH"}) {
    json echoed = evaluate(std::string("const r = await fetch('/fixture/echo', {method: '") +
                           method + "'}); return (await r.json()).method;");
    EXPECT_EQ(echoed, method);
  }

  // The same path answers GET with 16 characters, so the empty text shows that HEAD drops the body
  // and keeps the status.
  json head = evaluate(
      "const r = await fetch('/digits.txt', {method: 'HEAD'});"
      "return {status: r.status, text: await r.text()};");
  EXPECT_EQ(head, json({{"status", 200}, {"text", ""}}));

  // The echo route answers 200 to whatever reaches it, so this 400 must come from in front of it:
  // a path that decodes to a NUL byte is turned away before routing.
  json invalid = evaluate(
      "const r = await fetch('/fixture/echo/a%00b'); return {status: r.status, text: await "
      "r.text()};");
  EXPECT_EQ(invalid, json({{"status", 400}, {"text", "invalid request path\n"}}));
}

}  // namespace
}  // namespace lumaro::shell
