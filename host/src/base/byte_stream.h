// A pull-style byte stream: a response body being downloaded, or any test source.
#pragma once

#include <cstddef>

#include "result.h"

namespace lumaro {

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Reads up to `capacity` bytes into `buffer`; 0 means the end of the stream.
  virtual Result<size_t> read(char* buffer, size_t capacity) = 0;
};

}  // namespace lumaro
