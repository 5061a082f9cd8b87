/*
 * Implements header lookup and the making and reading of response bodies. A body is a list of
 * segments in memory or in files; BodyReader walks them with an index and a position and presents
 * one continuous stream, which readWholeBody gathers into a string. Announced lengths come from
 * the segments, not from the files, so a file that turns out too short is treated as a read error.
 */
#include "http_types.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ascii_text.h"

namespace lumaro {

const std::string* findHeader(const HeaderList& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (equalsIgnoreCase(key, name)) return &value;
  }
  return nullptr;
}

void setHeader(HeaderList& headers, std::string_view name, std::string value) {
  auto first = std::find_if(headers.begin(), headers.end(), [&](const auto& header) {
    return equalsIgnoreCase(header.first, name);
  });
  if (first == headers.end()) {
    headers.emplace_back(std::string(name), std::move(value));
    return;
  }
  // The first match keeps its place and spelling, and later ones go: setting "A" to 9 in A:1, b:2,
  // a:3 leaves A:9, b:2.
  first->second = std::move(value);
  headers.erase(
      std::remove_if(std::next(first), headers.end(),
                     [&](const auto& header) { return equalsIgnoreCase(header.first, name); }),
      headers.end());
}

int64_t HttpResponse::contentLength() const {
  int64_t total = 0;
  for (const auto& segment : body) total += segment.length;
  return total;
}

HttpResponse HttpResponse::text(int status, std::string message) {
  // The added newline means the body is never empty, even for an empty message.
  message.push_back('\n');
  HttpResponse response = bytes(status, "text/plain; charset=utf-8", std::move(message));
  response.headers.emplace_back("X-Content-Type-Options", "nosniff");
  return response;
}

HttpResponse HttpResponse::bytes(int status, std::string contentType, std::string data) {
  HttpResponse response;
  response.status = status;
  response.headers.emplace_back("Content-Type", std::move(contentType));
  if (!data.empty()) {
    // Taken before data is moved into the shared string, after which its size could no longer be
    // relied on. Empty data gets no segment at all.
    auto length = static_cast<int64_t>(data.size());
    response.body.push_back(
        BodySegment{std::make_shared<const std::string>(std::move(data)), nullptr, 0, length});
  }
  return response;
}

BodyReader::BodyReader(std::vector<BodySegment> segments) : segments_(std::move(segments)) {
  for (const auto& segment : segments_) remaining_ += segment.length;
}

int64_t BodyReader::read(char* buffer, int64_t capacity) {
  int64_t filled = 0;
  while (filled < capacity && index_ < segments_.size()) {
    const BodySegment& segment = segments_[index_];
    int64_t left = segment.length - position_;
    // Covers finished segments as well as empty ones, so neither is mistaken for the end of the
    // body.
    if (left <= 0) {
      ++index_;
      position_ = 0;
      continue;
    }
    int64_t want = std::min(left, capacity - filled);
    int64_t got = 0;
    if (segment.memory) {
      std::memcpy(buffer + filled, segment.memory->data() + segment.offset + position_,
                  static_cast<size_t>(want));
      got = want;
    } else if (segment.file) {
      ssize_t n;
      do {
        // pread leaves the descriptor's own offset alone, so segments sharing one open file do not
        // disturb each other.
        n = ::pread(segment.file->get(), buffer + filled, static_cast<size_t>(want),
                    static_cast<off_t>(segment.offset + position_));
      } while (n < 0 && errno == EINTR);
      // Bytes already copied are reported first. The position has not moved past them, so the next
      // call tries the same spot again and can then return -1.
      if (n < 0) return filled > 0 ? filled : -1;
      if (n == 0) {
        // The file is shorter than the segment promised: a short body would be a lie.
        if (filled > 0) return filled;
        errno = EIO;
        return -1;
      }
      got = n;
    } else {
      errno = EINVAL;
      return filled > 0 ? filled : -1;
    }
    filled += got;
    position_ += got;
    remaining_ -= got;
  }
  return filled;
}

std::optional<std::string> readWholeBody(const HttpResponse& response) {
  // The reader gets its own copy of the segment list, so response is unchanged and can be read
  // again.
  BodyReader reader(response.body);
  std::string body;
  char buffer[4096];
  while (true) {
    int64_t got = reader.read(buffer, sizeof buffer);
    if (got < 0) return std::nullopt;
    if (got == 0) return body;
    body.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace lumaro
