// The Range header parser and the answer built from it: whatever the header, the answer
// must describe exactly the bytes it carries, and those must be the content's bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "byte_ranges.h"
#include "fuzz_check.h"

namespace {

using namespace lumaro;

// The whole text must be one decimal number: an empty string gives an error, and trailing
// characters leave `end` short of the text's end.
int64_t number(std::string_view text) {
  int64_t value = -1;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  FUZZ_CHECK(error == std::errc() && end == text.data() + text.size());
  return value;
}

// "a-b/size" of a Content-Range value after "bytes "; checks the numbers against the content.
std::pair<int64_t, int64_t> parseContentRange(std::string_view value, int64_t size) {
  FUZZ_CHECK(value.starts_with("bytes "));
  value.remove_prefix(6);
  // For "0-99/3000" the dash is at 1 and the slash at 4, so the middle number has 4 - 1 - 1 = 2
  // digits. A negative start would put the dash at 0 and leave an empty first number, which fails.
  size_t dash = value.find('-');
  size_t slash = value.find('/');
  FUZZ_CHECK(dash != std::string_view::npos && slash != std::string_view::npos && dash < slash);
  int64_t first = number(value.substr(0, dash));
  int64_t last = number(value.substr(dash + 1, slash - dash - 1));
  FUZZ_CHECK(number(value.substr(slash + 1)) == size);
  FUZZ_CHECK(0 <= first && first <= last && last < size);
  return {first, last};
}

const std::string& header(const HttpResponse& response, std::string_view name) {
  const std::string* value = findHeader(response.headers, name);
  FUZZ_CHECK(value != nullptr);
  return *value;
}

// Ranges may exist only in a partial plan, and there each must be non-empty and lie inside the
// content.
void checkPlan(const RangePlan& plan, int64_t size) {
  if (plan.outcome != RangeOutcome::Partial) {
    FUZZ_CHECK(plan.ranges.empty());
    return;
  }
  FUZZ_CHECK(!plan.ranges.empty() && size > 0);
  int64_t total = 0;
  for (const ByteRange& range : plan.ranges) {
    FUZZ_CHECK(range.first >= 0 && range.length >= 1 && range.first < size);
    // Subtracting avoids the overflow that `first + length` could reach with sizes near INT64_MAX.
    FUZZ_CHECK(range.length <= size - range.first);
    total += range.length;
  }
  // Overlapping ranges must not make the answer larger than the content: 0-59 and 40-99 of 100
  // bytes add up to 120 and would fail here.
  FUZZ_CHECK(total <= size);
}

// Walks the multipart body from the first delimiter to the closing one, comparing each part with
// the content that its own Content-Range names, and counts the parts against the plan.
void checkMultipart(const HttpResponse& response, const std::string& body,
                    const std::string& content, size_t parts) {
  const std::string& type = header(response, "Content-Type");
  constexpr std::string_view kPrefix = "multipart/byteranges; boundary=";
  FUZZ_CHECK(type.starts_with(kPrefix));
  const std::string delimiter = "--" + type.substr(kPrefix.size());
  std::string_view rest = body;
  size_t seen = 0;
  FUZZ_CHECK(rest.starts_with(delimiter + "\r\n"));
  rest.remove_prefix(delimiter.size() + 2);
  // At the top of each round `rest` starts at a part's header lines, just past the delimiter and
  // its line break.
  while (true) {
    size_t headEnd = rest.find("\r\n\r\n");
    FUZZ_CHECK(headEnd != std::string_view::npos);
    std::string_view head = rest.substr(0, headEnd);
    rest.remove_prefix(headEnd + 4);
    size_t at = head.find("Content-Range: ");
    FUZZ_CHECK(at != std::string_view::npos);
    // 15 is the length of "Content-Range: ". If this is the last header line, no line break is
    // found and the value runs to the end of `head`.
    std::string_view value = head.substr(at + 15);
    value = value.substr(0, value.find("\r\n"));
    auto [first, last] = parseContentRange(value, static_cast<int64_t>(content.size()));
    // The part's end comes from its range, not from a search, so content that happens to contain
    // the delimiter cannot end it early.
    size_t length = static_cast<size_t>(last - first + 1);
    FUZZ_CHECK(rest.size() >= length);
    FUZZ_CHECK(rest.substr(0, length) == std::string_view(content).substr(first, length));
    rest.remove_prefix(length);
    ++seen;
    // The line break before a delimiter belongs to the delimiter, not to the part's bytes.
    FUZZ_CHECK(rest.starts_with("\r\n" + delimiter));
    rest.remove_prefix(delimiter.size() + 2);
    // Comparing all of `rest` also proves that nothing follows the closing delimiter.
    if (rest == "--\r\n") break;
    FUZZ_CHECK(rest.starts_with("\r\n"));
    rest.remove_prefix(2);
  }
  FUZZ_CHECK(seen == parts);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const bool huge = input.ConsumeBool();
  const bool ifRange = input.ConsumeIntegralInRange<int>(0, 15) == 0;
  // Masking with INT64_MAX clears the sign bit, so huge sizes range from 0 to the largest int64_t.
  const int64_t contentSize = huge ? input.ConsumeIntegral<int64_t>() & INT64_MAX
                                   : input.ConsumeIntegralInRange<int64_t>(0, 3000);
  const std::string rangeHeader = input.ConsumeRemainingBytesAsString();

  RangePlan plan = planRanges(&rangeHeader, contentSize);
  checkPlan(plan, contentSize);
  FUZZ_CHECK(planRanges(nullptr, contentSize).outcome == RangeOutcome::Whole);
  // Huge sizes exercise only the planning arithmetic, as the content below is really allocated.
  if (huge) return 0;

  std::string content(static_cast<size_t>(contentSize), '\0');
  // Neighbouring bytes differ by 65 or 66 modulo 256 (3, 69, 134 at the start), so a slice that is
  // off by one byte does not compare equal.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 131 + 7) >> 1);
  ServedContent served;
  served.contentType = "audio/wav";
  served.size = contentSize;
  served.memory = std::make_shared<const std::string>(content);

  HttpRequest request;
  request.method = "GET";
  request.path = "/desktop-media/x";
  request.headers.emplace_back("Range", rangeHeader);
  // Only type, size and bytes were set on `served`, so this tag has nothing to match; the range
  // must then be ignored and the whole content sent, as checked below.
  if (ifRange) request.headers.emplace_back("If-Range", "\"x\"");
  HttpResponse response = serveContent(request, served, {{"X-Extra", "kept"}});
  const std::optional<std::string> wholeBody = readWholeBody(response);
  FUZZ_CHECK(wholeBody.has_value());
  const std::string& body = *wholeBody;
  FUZZ_CHECK(response.contentLength() == static_cast<int64_t>(body.size()));
  FUZZ_CHECK(header(response, "X-Extra") == "kept");
  if (ifRange) FUZZ_CHECK(response.status == 200);

  switch (response.status) {
    case 200:
      // The plan was made from the Range header alone, so with If-Range it may differ from the
      // answer.
      FUZZ_CHECK(ifRange || plan.outcome == RangeOutcome::Whole);
      FUZZ_CHECK(body == content);
      FUZZ_CHECK(findHeader(response.headers, "Content-Range") == nullptr);
      break;
    case 206:
      FUZZ_CHECK(plan.outcome == RangeOutcome::Partial);
      // A single range is sent as the bare body with its own Content-Range header; several are
      // sent as multipart, with a Content-Range in each part.
      if (plan.ranges.size() == 1) {
        auto [first, last] = parseContentRange(header(response, "Content-Range"), contentSize);
        FUZZ_CHECK(first == plan.ranges[0].first);
        FUZZ_CHECK(body == content.substr(first, last - first + 1));
      } else {
        checkMultipart(response, body, content, plan.ranges.size());
      }
      break;
    case 416:
      FUZZ_CHECK(plan.outcome == RangeOutcome::Unsatisfiable);
      FUZZ_CHECK(header(response, "Content-Range") == "bytes */" + std::to_string(contentSize));
      break;
    default:
      FUZZ_CHECK(false);
  }
  return 0;
}
