// The runtime snapshot's filtering parse: it keeps only the members the decoding reads, decodes
// every body as the whole JSON tree of it decodes, and reads a stream as a body read whole
// up to the limit would be.
#include "runtime_snapshot.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "snapshot_filter.h"
#include "test_streams.h"

namespace lumaro {
namespace {

using nlohmann::json;
using testing::StringStream;

// The decoding of the whole tree, the reference the filtered parse must match.
Result<runtimeEnvelope> decodeWhole(const std::string& body) {
  // The stream parse throws json::parse_error on bad syntax, so the bodies compared here have to
  // be well-formed JSON. A repeated key keeps its last value in the tree, and this is the rule the
  // filtered parse has to reproduce.
  json whole;
  std::istringstream input(body);
  input >> whole;
  return decodeRuntimeTree(whole);
}

// Flattens a decoding, success or error, into one string, so that two results compare with a
// single EXPECT_EQ and a mismatch prints in readable form. The error is returned first because a
// failed result has no envelope to read.
std::string outcome(const Result<runtimeEnvelope>& decoded) {
  if (!decoded) return "error: " + decoded.error();
  std::string text = "code " + decoded->code + ", session " +
                     std::to_string(decoded->data.sessionId) + ", hash " +
                     decoded->data.contentHash;
  // Documents and their assets go in by position, so a swapped, dropped or extra one changes the
  // string. A document without assets ends at its colon, which keeps an empty list apart from a
  // missing document.
  for (const mediaDocument& document : decoded->data.documents) {
    text += "; document " + document.ID + ":";
    for (const mediaAsset& asset : document.Media)
      text += " " + asset.ID + "/" + asset.MIME + "/" + std::to_string(asset.Size);
  }
  return text;
}

TEST(SnapshotFilterTest, KeepsOnlyTheMembersTheDecodingReads) {
  // The body mixes members that are read with neighbours that are not, at several levels. The odd
  // entries of "documents" put a null, a string, an array and wrongly typed members where the
  // decoding expects an object, a scalar or a list.
  const std::string body = R"({
    "code": "SUCCESS", "msg": "ok",
    "data": {
      "session": {"gameSessionId": 7, "status": "running", "revision": 12},
      "package": {"contentHash": "h", "version": 3, "content": {
        "title": "雾都", "hostLines": [{"audioAsset": {"assetId": "x", "byteSize": 1}}],
        "documents": [
          {"documentId": "d1", "text": "...", "media": [
            {"assetId": "a", "mimeType": "audio/wav", "byteSize": 5, "extra": {"n": [1, 2]}},
            null, 3]},
          null, "a document as text", [1, {"documentId": "inside an array"}],
          {"documentId": {"deep": [{"media": []}]}, "media": {"assetId": "b"}}]}},
      "messages": [{"text": "...", "audioAsset": {"assetId": "c", "mimeType": "audio/wav"}}]},
    "serverTime": "2026-12-31T12:00:00.000Z"})";
  // Containers where the decoding reads a scalar or a container of the other kind are kept
  // empty: their type is all that is read of them.
  const json pruned = json::parse(R"({
    "code": "SUCCESS",
    "data": {
      "session": {"gameSessionId": 7},
      "package": {"contentHash": "h", "content": {"documents": [
        {"documentId": "d1", "media": [{"assetId": "a", "mimeType": "audio/wav", "byteSize": 5},
                                        null, 3]},
        null, "a document as text", [], {"documentId": {}, "media": {}}]}}}})");

  // The tree is compared before it is decoded. The decoding ignores surplus members, so a filter
  // that kept too much would still decode correctly and only this comparison shows it.
  std::stringbuf input(body);
  Result<json> tree = parseSnapshotTree(input);
  ASSERT_TRUE(tree) << tree.error();
  EXPECT_EQ(*tree, pruned) << tree->dump();
}

TEST(SnapshotFilterTest, DecodesAsTheWholeTreeDoes) {
  const std::string asset = R"({"assetId":"a1","mimeType":"image/png","byteSize":9})";
  // 200 arrays around a small object, used as the value of a member that is skipped. Skipping has
  // to follow the nesting down and back up correctly, or the "code" after it would be missed.
  const std::string deep = std::string(200, '[') + "{\"a\":{}}" + std::string(200, ']');
  // The session ids sit on the edges of the number types. 9223372036854775807 fits a signed 64-bit
  // integer; one more still parses as unsigned and gives "not a 64-bit integer";
  // 18446744073709551616 fits neither, parses as a floating-point number and gives "not an
  // integer".
  struct Case {
    const char* name;
    std::string body;
    std::string error;  // the decoding's error; empty when it succeeds
  } cases[] = {
      {"a repeated key: the last one counts", R"({"code":5,"code":"SUCCESS"})", ""},
      {"a repeated key ending in null", R"({"code":"SUCCESS","code":null})", ""},
      {"a wrong type that a repetition replaces",
       R"({"data":{"session":"7","session":{"gameSessionId":7}}})", ""},
      {"a wrong type repeating a good value",
       R"({"data":{"session":{"gameSessionId":7},"session":[]}})",
       "invalid runtime snapshot: data.session is not an object"},
      {"a repeated package replaces the whole object",
       R"({"data":{"package":{"contentHash":"h1","content":{"documents":[{"documentId":"d",)"
       R"("media":[)" +
           asset + R"(]}]}},"package":{"contentHash":"h2"}}})",
       ""},
      {"a repeated media list",
       R"({"data":{"package":{"content":{"documents":[{"media":[)" + asset +
           R"(],"documentId":"d","media":[]}]}}}})",
       ""},
      {"errors in the decoding's order, not the body's",
       R"({"data":{"package":{"contentHash":1},"session":{"gameSessionId":"7"}}})",
       "invalid runtime snapshot: data.session.gameSessionId is not an integer"},
      {"repeated keys and deep nesting in members not read",
       R"({"messages":{"a":1,"a":{"b":[]}},"x":)" + deep + R"(,"code":"SUCCESS"})", ""},
      {"the largest session id", R"({"data":{"session":{"gameSessionId":9223372036854775807}}})",
       ""},
      {"a session id past 64 bits", R"({"data":{"session":{"gameSessionId":9223372036854775808}}})",
       "invalid runtime snapshot: data.session.gameSessionId is not a 64-bit integer"},
      {"a session id past unsigned 64 bits",
       R"({"data":{"session":{"gameSessionId":18446744073709551616}}})",
       "invalid runtime snapshot: data.session.gameSessionId is not an integer"},
      {"negative and exponent sizes",
       R"({"data":{"package":{"content":{"documents":[{"media":[{"byteSize":-3},{"byteSize":1e3}]}]}}}})",
       "invalid runtime snapshot: data.package.content.documents[0].media[1].byteSize is not an "
       "integer"},
      {"a byte size as an object",
       R"({"data":{"package":{"content":{"documents":[{"media":[{"byteSize":{"n":1}}]}]}}}})",
       "invalid runtime snapshot: data.package.content.documents[0].media[0].byteSize is not an "
       "integer"},
      {"an asset as text, after a null one",
       R"({"data":{"package":{"content":{"documents":[{"media":[null,"a1"]}]}}}})",
       "invalid runtime snapshot: data.package.content.documents[0].media[1] is not an object"},
      {"a document as an array, after a null one",
       R"({"data":{"package":{"content":{"documents":[null,[{"documentId":"d"}]]}}}})",
       "invalid runtime snapshot: data.package.content.documents[1] is not an object"},
      {"content as an array", R"({"data":{"package":{"content":[{"documents":[]}]}}})",
       "invalid runtime snapshot: data.package.content is not an object"},
      {"escapes in the strings read",
       R"({"code":"SUCC\u0045SS","data":{"package":{"content":{"documents":[{"documentId":)"
       R"("a\"b\\\u00e9\n","media":[]}]}}}})",
       ""},
      {"an envelope as text", R"("SUCCESS")",
       "invalid runtime snapshot: the envelope is not an object"},
      {"an empty envelope", "{}", ""},
      {"a null envelope", "null", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<runtimeEnvelope> filtered = decodeRuntimeEnvelope(c.body);
    // Both paths have to agree in value or in error text. The checks below pin the expected
    // outcome as well, since agreement alone would also hold if both were wrong in the same way.
    EXPECT_EQ(outcome(filtered), outcome(decodeWhole(c.body)));
    if (c.error.empty()) {
      EXPECT_TRUE(filtered) << filtered.error();
    } else {
      EXPECT_EQ(outcome(filtered), "error: " + c.error);
    }
  }
}

TEST(SnapshotFilterTest, ReadsAStreamAsTheWholeBodyReadUpToTheLimit) {
  const std::string value =
      R"({"code":"SUCCESS","data":{"session":{"gameSessionId":7},"package":{"contentHash":"h",)"
      R"("content":{"documents":[{"documentId":"d","media":[{"assetId":"a","byteSize":2}]}]}}}})";
  const size_t kNone = std::string::npos;
  // The sizes are derived from the value. A failure at value.size() + 1 comes one byte after the
  // closing brace and still fails the read, so a complete value does not end the reading early. A
  // limit of value.size() - 1 loses just that brace and leaves a parse error.
  struct Case {
    const char* name;
    std::string body;
    size_t limit;
    size_t failAfter;  // kNone: the stream ends after the body
    // Expected to be true as soon as the limit is reached, even when the body ends exactly there.
    // With "{]" the syntax error is at byte 2, yet the flag is still true, because the body is
    // 2002 bytes long and the limit is 1000.
    bool cut;
    std::string result;  // "ok", or the error
  } cases[] = {
      {"the whole value", value, 1000, kNone, false, "ok"},
      {"bytes after the value are read, not decoded", value + " trailing", 1000, kNone, false,
       "ok"},
      {"a failure after the value", value + "  ", 1000, value.size() + 1, false, "reset"},
      {"a failure inside the value", value, 1000, 40, false, "reset"},
      {"the value ends at the limit", value, value.size(), kNone, true, "ok"},
      {"the limit cuts the value", value, value.size() - 1, kNone, true,
       "invalid runtime snapshot: parse error"},
      {"a syntax error early in a body past the limit", "{]" + std::string(2000, ' '), 1000, kNone,
       true, "invalid runtime snapshot: parse error at line 1, column 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StringStream stream(c.body, 5);
    if (c.failAfter != kNone) stream.failAfter(c.failAfter, "reset");
    // Starts as the opposite of the expected value, so the check below fails if the call leaves
    // the flag untouched.
    bool cut = !c.cut;
    Result<runtimeEnvelope> read = readRuntimeEnvelope(stream, c.limit, cut);
    EXPECT_EQ(cut, c.cut);
    // Counts what the stream handed out, so reading past the limit and then discarding the surplus
    // fails too.
    EXPECT_LE(stream.delivered(), c.limit);
    if (c.result == "ok") {
      ASSERT_TRUE(read) << read.error();
      // Compared with the plain value and not with the case's body, which may have trailing bytes
      // that the strict decoding of a string need not accept.
      EXPECT_EQ(*read, *decodeRuntimeEnvelope(value));
      // Reads one number at the deepest level, so two equally empty envelopes could not pass for a
      // match.
      EXPECT_EQ(read->data.documents.at(0).Media.at(0).Size, 2);
    } else {
      ASSERT_FALSE(read);
      // Only the start is compared, because the JSON library's own wording follows the prefix in a
      // parse error.
      EXPECT_TRUE(read.error().starts_with(c.result)) << read.error();
    }
  }
}

}  // namespace
}  // namespace lumaro
