// The loopback server's request parser over bytes that arrive in pieces: a head parsed from
// a prefix is the head parsed from all the bytes, a refusal stays a refusal, and what is
// consumed never exceeds what was received.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "http_request_parser.h"
#include "request_limits.h"

namespace {

using namespace lumaro;

// Takes its own copy of the head because parseRequestBody fills in head.request.body; the caller's
// head stays as parsed for the prefix comparison.
void checkBody(std::string_view afterHead, RequestHead head, const RequestLimits& limits) {
  BodyParse body = parseRequestBody(afterHead, head, limits);
  FUZZ_CHECK(body.consumed <= afterHead.size());
  if (body.state != ParseState::Complete) return;
  FUZZ_CHECK(head.request.body.size() <= limits.maxBody);
  // Without chunking the body is the raw bytes themselves, so its size equals the declared length
  // and it matches the consumed bytes. Chunk framing would make the two differ.
  if (!head.chunked) {
    FUZZ_CHECK(static_cast<int64_t>(head.request.body.size()) == head.contentLength);
    FUZZ_CHECK(afterHead.substr(0, body.consumed) == head.request.body);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const RequestLimits limits = drawRequestLimits(input, 16, 2048, 4096);
  const size_t split = input.ConsumeIntegral<uint16_t>();
  const std::string bytes = input.ConsumeRemainingBytesAsString();

  HeadParse whole = parseRequestHead(bytes, limits);
  if (whole.state == ParseState::Complete) {
    const RequestHead& head = whole.head;
    FUZZ_CHECK(head.length > 0 && head.length <= bytes.size());
    FUZZ_CHECK(head.length <= limits.maxHead);
    FUZZ_CHECK(head.request.path.starts_with("/"));
    FUZZ_CHECK(head.contentLength >= 0 &&
               head.contentLength <= static_cast<int64_t>(limits.maxBody));
    // A chunked head must report a length of 0, so that the body's extent has a single source.
    FUZZ_CHECK(!(head.chunked && head.contentLength != 0));
    checkBody(std::string_view(bytes).substr(head.length), head, limits);
  } else if (whole.state == ParseState::Failed) {
    FUZZ_CHECK(whole.fault.status >= 400 && whole.fault.status < 600);
    FUZZ_CHECK(!whole.fault.message.empty());
  }

  // The modulus size + 1 lets the prefix be anything from empty to the whole input, and keeps the
  // division defined for empty input. With 10 bytes, a split of 25 gives 25 % 11 = 3 bytes.
  const std::string_view prefix = std::string_view(bytes).substr(0, split % (bytes.size() + 1));
  HeadParse early = parseRequestHead(prefix, limits);
  // A prefix that is neither complete nor failed proves nothing about the whole, so that case has
  // no check.
  if (early.state == ParseState::Complete) {
    FUZZ_CHECK(whole.state == ParseState::Complete);
    FUZZ_CHECK(early.head.length == whole.head.length);
    FUZZ_CHECK(early.head.request.method == whole.head.request.method);
    FUZZ_CHECK(early.head.request.path == whole.head.request.path);
    FUZZ_CHECK(early.head.request.headers == whole.head.request.headers);
  } else if (early.state == ParseState::Failed) {
    FUZZ_CHECK(whole.state == ParseState::Failed);
  }
  return 0;
}
