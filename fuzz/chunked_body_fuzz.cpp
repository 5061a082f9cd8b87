// The chunked body path of the loopback server's request parser, fed the way the server feeds
// it: the input arrives in pieces, the bytes reported consumed are dropped, the rest stays for
// the next call. The outcome must be that of one call over all the bytes, and no limit on the
// decoded body, the raw framing or the trailers is ever passed.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "http_request_parser.h"
#include "request_limits.h"

namespace {

using namespace lumaro;

RequestHead chunkedHead() {
  RequestHead head;
  head.chunked = true;
  return head;
}

void checkLimits(const RequestHead& head, const RequestLimits& limits) {
  FUZZ_CHECK(head.request.body.size() <= limits.maxBody);
  FUZZ_CHECK(head.chunks.raw <= limits.maxChunkedBody);
  FUZZ_CHECK(head.chunks.trailer <= limits.maxHead);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  RequestLimits limits = drawRequestLimits(input, 1, 512, 2048);
  limits.maxChunkedBody = input.ConsumeIntegralInRange<size_t>(0, 8192);
  limits.maxChunkLine = input.ConsumeIntegralInRange<size_t>(1, 128);
  std::vector<size_t> pieces;
  for (int count = input.ConsumeIntegralInRange(0, 16); count > 0; --count) {
    pieces.push_back(input.ConsumeIntegralInRange<size_t>(1, 64));
  }
  const std::string bytes = input.ConsumeRemainingBytesAsString();

  RequestHead whole = chunkedHead();
  BodyParse once = parseRequestBody(bytes, whole, limits);
  FUZZ_CHECK(once.consumed <= bytes.size());
  checkLimits(whole, limits);
  if (once.state == ParseState::Failed) {
    FUZZ_CHECK(once.fault.status == 400 || once.fault.status == 413 || once.fault.status == 431);
  }

  RequestHead head = chunkedHead();
  std::string buffer;
  size_t offered = 0;  // bytes of `bytes` appended to the buffer so far
  size_t taken = 0;    // bytes reported consumed so far
  size_t next = 0;
  BodyParse step;
  while (true) {
    size_t piece = next < pieces.size() ? pieces[next++] : bytes.size() - offered;
    buffer.append(bytes, offered, piece);
    offered += std::min(piece, bytes.size() - offered);
    step = parseRequestBody(buffer, head, limits);
    FUZZ_CHECK(step.consumed <= buffer.size());
    checkLimits(head, limits);
    if (step.state != ParseState::Incomplete) break;
    taken += step.consumed;
    buffer.erase(0, step.consumed);
    FUZZ_CHECK(head.chunks.raw == taken);
    if (offered == bytes.size() && next >= pieces.size()) break;
  }
  FUZZ_CHECK(step.state == once.state);
  if (once.state == ParseState::Complete) {
    FUZZ_CHECK(head.request.body == whole.request.body);
    FUZZ_CHECK(taken + step.consumed == once.consumed);
    FUZZ_CHECK(whole.chunks.raw == once.consumed);
  }
  return 0;
}
