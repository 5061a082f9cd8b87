// Byte streams for tests: fixed content delivered in small chunks, optionally failing or
// endless, counting what was read.
#pragma once

#include <string>

#include "byte_stream.h"

namespace lumaro::testing {

class StringStream : public ByteStream {
 public:
  explicit StringStream(std::string content, size_t chunk = 7000)
      : content_(std::move(content)), chunk_(chunk) {}

  // After `bytes` bytes, read() fails with `message` instead of ending.
  void failAfter(size_t bytes, std::string message) {
    failAt_ = bytes;
    failure_ = std::move(message);
  }
  // Repeats the content without end.
  void endless() { endless_ = true; }
  size_t delivered() const { return delivered_; }

  Result<size_t> read(char* buffer, size_t capacity) override;

 private:
  std::string content_;
  size_t chunk_;
  size_t failAt_ = std::string::npos;
  std::string failure_;
  bool endless_ = false;
  size_t delivered_ = 0;
};

}  // namespace lumaro::testing
