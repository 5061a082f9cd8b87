/*
 * Answers a content request in two steps: planRanges() turns the Range value into an outcome and
 * clamped ranges, and serveContent() turns those into a 200, 206 or 416 response. Bodies are lists
 * of segments, each an offset and length into a buffer or file, so the content is described rather
 * than copied here. Ranges keep the order of the request and are not merged. One malformed item
 * refuses the whole set, whereas an unsatisfiable one is dropped while others remain.
 */
#include "byte_ranges.h"

#include <strings.h>
#include <limits>
#include <random>

#include "ascii_text.h"

namespace lumaro {

namespace {

constexpr int64_t kMaxInt = std::numeric_limits<int64_t>::max();

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads 1*DIGIT from the front of `text`; values beyond int64 saturate (they are
// unsatisfiable or clamped anyway). Returns false when no digit is there.
bool takeNumber(std::string_view& text, int64_t& value) {
  if (text.empty() || !isDigit(text.front())) return false;
  value = 0;
  while (!text.empty() && isDigit(text.front())) {
    int digit = text.front() - '0';
    // The limit is tested by division, so the test cannot overflow itself. Once the value has
    // reached the maximum, further digits leave it there.
    value = value > (kMaxInt - digit) / 10 ? kMaxInt : value * 10 + digit;
    text.remove_prefix(1);
  }
  return true;
}

enum class ItemResult { Satisfiable, Unsatisfiable, Malformed };

// One range of the set: "first-last", "first-" or "-suffix".
ItemResult parseRangeItem(std::string_view item, int64_t size, ByteRange& range) {
  // The item must not be empty; planRanges skips empty ones before calling.
  if (item.front() == '-') {
    item.remove_prefix(1);
    int64_t suffix = 0;
    if (!takeNumber(item, suffix) || !item.empty()) return ItemResult::Malformed;
    if (suffix == 0 || size == 0) return ItemResult::Unsatisfiable;
    // With size 1000, "-200" gives first 800 and length 200, and "-5000" gives the whole content,
    // first 0 and length 1000.
    range.first = suffix >= size ? 0 : size - suffix;
    range.length = size - range.first;
    return ItemResult::Satisfiable;
  }
  int64_t first = 0;
  if (!takeNumber(item, first) || item.empty() || item.front() != '-') {
    return ItemResult::Malformed;
  }
  item.remove_prefix(1);
  // An open range such as "500-" keeps this maximum until the clamp below: with size 1000, last
  // becomes 999 and length 500.
  int64_t last = kMaxInt;
  if (!item.empty()) {
    if (!takeNumber(item, last) || !item.empty()) return ItemResult::Malformed;
    // A reversed range such as "9-5" counts as bad syntax, so it refuses the whole header instead
    // of being skipped.
    if (last < first) return ItemResult::Malformed;
  }
  // With size 0 this holds for every first position, so the clamp below never produces last = -1.
  if (first >= size) return ItemResult::Unsatisfiable;
  if (last >= size) last = size - 1;
  range.first = first;
  range.length = last - first + 1;
  return ItemResult::Satisfiable;
}

// The header names the last byte inclusively: first 0 and length 500 of 1000 give "bytes
// 0-499/1000". The length must be at least 1, which parseRangeItem ensures.
std::string contentRange(const ByteRange& range, int64_t size) {
  return "bytes " + std::to_string(range.first) + "-" +
         std::to_string(range.first + range.length - 1) + "/" + std::to_string(size);
}

// Memory takes precedence: the file is passed on only when there is no buffer.
BodySegment contentSegment(const ServedContent& content, int64_t offset, int64_t length) {
  return BodySegment{content.memory, content.memory ? nullptr : content.file, offset, length};
}

// Gives 30 hexadecimal digits, 15 from each of two 64-bit draws. The generator belongs to the
// thread, so concurrent requests need no lock.
std::string newBoundary() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string boundary;
  for (int word = 0; word < 2; ++word) {
    uint64_t bits = generator();
    for (int i = 0; i < 15; ++i, bits >>= 4) boundary.push_back(kHex[bits & 15]);
  }
  return boundary;
}

// Works in two passes: the first writes all the framing text and notes where each piece lies, the
// second builds the body from those pieces and the content.
HttpResponse multipartAnswer(const ServedContent& content, const std::vector<ByteRange>& ranges,
                             HttpResponse response) {
  const std::string boundary = newBoundary();
  // All part headers live in one buffer; the body alternates slices of it with content.
  auto framing = std::make_shared<std::string>();
  // Offsets and lengths rather than pointers, because the buffer may move while it grows.
  std::vector<std::pair<size_t, size_t>> slices;
  for (size_t i = 0; i < ranges.size(); ++i) {
    size_t start = framing->size();
    if (i > 0) framing->append("\r\n");
    framing->append("--").append(boundary).append("\r\n");
    if (!content.contentType.empty()) {
      framing->append("Content-Type: ").append(content.contentType).append("\r\n");
    }
    framing->append("Content-Range: ").append(contentRange(ranges[i], content.size));
    framing->append("\r\n\r\n");
    slices.emplace_back(start, framing->size() - start);
  }
  size_t closingStart = framing->size();
  // The line break before the closing delimiter ends the last part's content, as the one at the
  // top of the loop does for the parts before it.
  framing->append("\r\n--").append(boundary).append("--\r\n");
  slices.emplace_back(closingStart, framing->size() - closingStart);

  // The text must not change from here on, since the segments refer to it by offset.
  std::shared_ptr<const std::string> shared = std::move(framing);
  auto framingSegment = [&](size_t slice) {
    return BodySegment{shared, nullptr, static_cast<int64_t>(slices[slice].first),
                       static_cast<int64_t>(slices[slice].second)};
  };
  for (size_t i = 0; i < ranges.size(); ++i) {
    response.body.push_back(framingSegment(i));
    response.body.push_back(contentSegment(content, ranges[i].first, ranges[i].length));
  }
  // There is one more slice than there are ranges; the last holds the closing delimiter.
  response.body.push_back(framingSegment(ranges.size()));
  // The content's own type stands in each part's headers when it is known, so the response header
  // names the container and its boundary.
  setHeader(response.headers, "Content-Type", "multipart/byteranges; boundary=" + boundary);
  response.status = 206;
  return response;
}

}  // namespace

RangePlan planRanges(const std::string* rangeHeader, int64_t size) {
  RangePlan plan;
  if (rangeHeader == nullptr) return plan;
  std::string_view value = trimOws(*rangeHeader);
  size_t equals = value.find('=');
  std::string_view unit = trimOws(value.substr(0, equals));
  // Range units are case-insensitive; any unit other than bytes is ignored.
  if (unit.size() != 5 || ::strncasecmp(unit.data(), "bytes", 5) != 0) return plan;
  // The "=" must follow the unit directly. In "bytes =0-1" the trimmed unit has 5 characters but
  // the "=" is at index 6, so the header is refused, as is "bytes" alone.
  if (equals == std::string_view::npos || equals != unit.size()) {
    plan.outcome = RangeOutcome::Unsatisfiable;
    return plan;
  }

  std::vector<ByteRange> ranges;
  bool anyItem = false;
  std::string_view set = value.substr(equals + 1);
  while (true) {
    size_t comma = set.find(',');
    std::string_view item = trimOws(set.substr(0, comma));
    if (!item.empty()) {  // empty list elements are allowed and skipped
      anyItem = true;
      ByteRange range;
      switch (parseRangeItem(item, size, range)) {
        case ItemResult::Satisfiable:
          ranges.push_back(range);
          break;
        case ItemResult::Unsatisfiable:
          break;
        case ItemResult::Malformed:
          plan.outcome = RangeOutcome::Unsatisfiable;
          return plan;
      }
    }
    if (comma == std::string_view::npos) break;
    set.remove_prefix(comma + 1);
  }
  // A set of nothing but commas and blanks, or an empty one, is refused even for empty content.
  if (!anyItem) {
    plan.outcome = RangeOutcome::Unsatisfiable;
    return plan;
  }
  // Some clients send a Range with every request; an empty file is simply sent whole.
  if (size == 0) return plan;
  // The items were well-formed, but none of them overlaps the content.
  if (ranges.empty()) {
    plan.outcome = RangeOutcome::Unsatisfiable;
    return plan;
  }
  // With size 100, "0-59,50-99" is sent whole, because 50 exceeds the 40 left after the first
  // range. "0-49,50-99" adds up to exactly 100 and stays partial.
  int64_t total = 0;
  for (const auto& range : ranges) {
    // Cheaper to send the whole content once; compared before adding, so that the sum of
    // ranges over a huge size cannot overflow.
    if (range.length > size - total) return plan;
    total += range.length;
  }
  plan.outcome = RangeOutcome::Partial;
  plan.ranges = std::move(ranges);
  return plan;
}

HttpResponse serveContent(const HttpRequest& request, const ServedContent& content,
                          HeaderList extraHeaders) {
  HttpResponse response;
  response.headers = std::move(extraHeaders);
  if (!content.contentType.empty())
    setHeader(response.headers, "Content-Type", content.contentType);
  setHeader(response.headers, "Accept-Ranges", "bytes");

  // Ranges apply to GET only. There is no validator (no modification time, no entity tag), so
  // an If-Range condition can never hold and the whole content is sent instead.
  const std::string* rangeHeader = nullptr;
  if (request.method == "GET" && request.header("If-Range") == nullptr) {
    rangeHeader = request.header("Range");
  }
  RangePlan plan = planRanges(rangeHeader, content.size);

  switch (plan.outcome) {
    case RangeOutcome::Whole:
      response.status = 200;
      // Empty content leaves the body without segments rather than adding one of length zero.
      if (content.size > 0) response.body.push_back(contentSegment(content, 0, content.size));
      return response;
    case RangeOutcome::Partial:
      // This counts the satisfiable ranges, not the items asked for: "0-9,5000-" over 1000 bytes
      // leaves one and gets a plain 206.
      if (plan.ranges.size() > 1) return multipartAnswer(content, plan.ranges, std::move(response));
      response.status = 206;
      setHeader(response.headers, "Content-Range", contentRange(plan.ranges[0], content.size));
      response.body.push_back(contentSegment(content, plan.ranges[0].first, plan.ranges[0].length));
      return response;
    case RangeOutcome::Unsatisfiable:
      break;
  }
  // The standard refusal is merged into the response begun above, so the caller's extra headers
  // are carried into the 416 as well.
  HttpResponse refusal = HttpResponse::text(416, "requested range not satisfiable");
  for (auto& [name, value] : refusal.headers) setHeader(response.headers, name, std::move(value));
  // The form without a range tells the client the real size, so that it can ask again.
  setHeader(response.headers, "Content-Range", "bytes */" + std::to_string(content.size));
  response.status = 416;
  response.body = std::move(refusal.body);
  return response;
}

}  // namespace lumaro
