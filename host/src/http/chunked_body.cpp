#include "chunked_body.h"

#include <algorithm>
#include <string>

#include "ascii_text.h"

namespace lumaro {

namespace {

// The hexadecimal size of a chunk (at most eight digits); false when it is not one.
bool parseChunkSize(std::string_view size, size_t& chunk) {
  if (size.empty() || size.size() > 8) return false;
  chunk = 0;
  for (char c : size) {
    int digit = (c >= '0' && c <= '9')   ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
    if (digit < 0) return false;
    chunk = chunk * 16 + static_cast<size_t>(digit);
  }
  return true;
}

// Decodes a chunked body from where the head's progress stands, one stage at a time. Each
// stage returns true to go on with the next, false once the parse has an outcome.
class ChunkedDecoder {
 public:
  ChunkedDecoder(std::string_view data, RequestHead& head, const RequestLimits& limits)
      : data_(data),
        rest_(data),
        progress_(head.chunks),
        body_(head.request.body),
        limits_(limits) {}

  BodyParse run() {
    while (step()) {
    }
    return parse_;
  }

 private:
  using Stage = ChunkedProgress::Stage;

  bool step() {
    switch (progress_.stage) {
      case Stage::Size:
        return sizeLine();
      case Stage::Data:
        return chunkData();
      case Stage::DataEnd:
        return dataEnd();
      case Stage::Trailer:
        return trailerLine();
    }
    return false;
  }

  bool sizeLine() {
    size_t end = lineEnd();
    size_t lineLength = end == std::string_view::npos ? rest_.size() : end;
    if (lineLength > limits_.maxChunkLine) return failed(400, "malformed chunked body");
    if (progress_.raw + lineLength + 1 > limits_.maxChunkedBody) {
      return failed(413, "request body too large");
    }
    if (end == std::string_view::npos) return pending();
    std::string_view line = rest_.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t chunk = 0;
    if (!parseChunkSize(trimOws(line.substr(0, line.find(';'))), chunk)) {
      return failed(400, "malformed chunked body");
    }
    if (body_.size() + chunk > limits_.maxBody) return failed(413, "request body too large");
    take(end + 1);
    progress_.remaining = chunk;
    progress_.stage = chunk == 0 ? Stage::Trailer : Stage::Data;
    return true;
  }

  bool chunkData() {
    size_t count = std::min(progress_.remaining, rest_.size());
    if (progress_.raw + count > limits_.maxChunkedBody) {
      return failed(413, "request body too large");
    }
    body_.append(rest_.substr(0, count));
    take(count);
    progress_.remaining -= count;
    if (progress_.remaining > 0) return pending();
    progress_.stage = Stage::DataEnd;
    return true;
  }

  // The line end after a chunk's data: LF or CRLF.
  bool dataEnd() {
    if (rest_.empty()) return pending();
    if (progress_.raw + (rest_.front() == '\n' ? 1 : 2) > limits_.maxChunkedBody) {
      return failed(413, "request body too large");
    }
    if (rest_.front() == '\n') {
      take(1);
    } else if (rest_.front() != '\r') {
      return failed(400, "malformed chunked body");
    } else if (rest_.size() < 2) {
      return pending();
    } else if (rest_[1] != '\n') {
      return failed(400, "malformed chunked body");
    } else {
      take(2);
    }
    progress_.stage = Stage::Size;
    return true;
  }

  // Trailer fields are read and dropped, up to the blank line that ends the body; together
  // they may be as large as a head.
  bool trailerLine() {
    size_t end = lineEnd();
    size_t lineLength = end == std::string_view::npos ? rest_.size() : end + 1;
    if (progress_.trailer + lineLength > limits_.maxHead) {
      return failed(431, "request header too large");
    }
    if (progress_.raw + lineLength > limits_.maxChunkedBody) {
      return failed(413, "request body too large");
    }
    if (end == std::string_view::npos) return pending();
    bool blank = end == 0 || (end == 1 && rest_.front() == '\r');
    progress_.trailer += end + 1;
    take(end + 1);
    if (!blank) return true;
    parse_.consumed = data_.size() - rest_.size();
    parse_.state = ParseState::Complete;
    return false;
  }

  void take(size_t count) {
    rest_.remove_prefix(count);
    progress_.raw += count;
    progress_.scanned = 0;
  }

  bool failed(int status, const char* message) {
    parse_.state = ParseState::Failed;
    parse_.fault = RequestFault{status, message};
    return false;
  }

  bool pending() {
    parse_.consumed = data_.size() - rest_.size();
    return false;
  }

  // Finds the next line end, looking only at bytes not looked at before; npos when there is
  // none yet (the bytes seen are remembered).
  size_t lineEnd() {
    size_t end = rest_.find('\n', std::min(progress_.scanned, rest_.size()));
    if (end == std::string_view::npos) progress_.scanned = rest_.size();
    return end;
  }

  const std::string_view data_;
  std::string_view rest_;
  ChunkedProgress& progress_;
  std::string& body_;
  const RequestLimits& limits_;
  BodyParse parse_;
};

}  // namespace

BodyParse parseChunkedBody(std::string_view data, RequestHead& head, const RequestLimits& limits) {
  return ChunkedDecoder(data, head, limits).run();
}

}  // namespace lumaro
