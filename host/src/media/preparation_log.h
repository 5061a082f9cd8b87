// The host log's account of one media preparation: its start, then its outcome with the
// assets, the bytes verified and downloaded, and the time it took.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "audio_cache.h"
#include "result.h"

namespace lumaro {

class PreparationRecord {
 public:
  // Writes the start; the token is kept only to keep it out of the records.
  PreparationRecord(DesktopService& service, int64_t sessionId, const std::string& contentHash,
                    const std::string& token);
  void finish(const Result<PreparedMedia>& outcome);

 private:
  DesktopService& service_;
  std::string session_;
  std::string token_;
  int64_t storedBefore_;
  std::chrono::steady_clock::time_point started_;
};

// "512 B", "1.5 KiB", "3.4 MiB"
std::string byteCount(int64_t bytes);

// The text with every occurrence of the secret replaced by "<token>"; secrets shorter than
// 8 bytes are left alone (they would match ordinary words).
std::string withoutSecret(std::string text, const std::string& secret);

}  // namespace lumaro
