/*
 * Serves content in pieces, with delivered_ carrying the position between reads; zero marks the
 * end.
 */
#include "test_streams.h"

#include <algorithm>
#include <cstring>

namespace lumaro::testing {

Result<size_t> StringStream::read(char* buffer, size_t capacity) {
  if (delivered_ >= failAt_) return makeError(failure_);
  size_t total = endless_ ? std::string::npos : content_.size();
  size_t left = total == std::string::npos ? chunk_ : total - delivered_;
  size_t count = std::min({capacity, chunk_, left});
  // Stops exactly at the failure point: with failAt_ 10 and chunk_ 7, reads give 7, 3, then the
  // error.
  if (failAt_ != std::string::npos) count = std::min(count, failAt_ - delivered_);
  for (size_t i = 0; i < count; ++i) buffer[i] = content_[(delivered_ + i) % content_.size()];
  delivered_ += count;
  return count;
}

}  // namespace lumaro::testing
