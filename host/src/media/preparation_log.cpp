/*
 * Writes one log line when a media preparation starts and one when it ends. The constructor notes
 * the time and the service's count of stored bytes; finish subtracts them from fresh values to get
 * the duration and the amount downloaded. The record must therefore be created before the
 * preparation runs, and the service must outlive it.
 */
#include "preparation_log.h"

#include <cstdio>

#include "host_log.h"

namespace lumaro {

namespace {

constexpr const char kTopic[] = "preparation";

std::string seconds(std::chrono::steady_clock::duration elapsed) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(elapsed).count());
  return text;
}

}  // namespace

std::string byteCount(int64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  const char* units[] = {"KiB", "MiB", "GiB"};
  double value = static_cast<double>(bytes) / 1024;
  size_t unit = 0;
  // Stops at the last unit, so 5 TiB reads "5120.0 GiB".
  while (value >= 1024 && unit + 1 < std::size(units)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

std::string withoutSecret(std::string text, const std::string& secret) {
  if (secret.size() < 8) return text;
  // The search resumes at the replacement. A secret has at least 8 bytes and "<token>" has 7, so
  // each round shortens the text and the loop ends.
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
    text.replace(at, secret.size(), "<token>");
  }
  return text;
}

PreparationRecord::PreparationRecord(DesktopService& service, int64_t sessionId,
                                     const std::string& contentHash, const std::string& token)
    : service_(service),
      session_("session " + std::to_string(sessionId)),
      token_(token),
      storedBefore_(service.cacheTally().storedBytes),
      started_(std::chrono::steady_clock::now()) {
  // The hash is logged as the caller gave it, with no check here, so it is filtered too.
  hostLog(kTopic, session_ + " started, package " + withoutSecret(contentHash, token_));
}

void PreparationRecord::finish(const Result<PreparedMedia>& outcome) {
  std::string elapsed = seconds(std::chrono::steady_clock::now() - started_);
  CacheTally tally = service_.cacheTally();
  std::string downloaded = byteCount(tally.storedBytes - storedBefore_) + " downloaded";
  if (outcome) {
    hostLog(kTopic, session_ + " ready in " + elapsed + ": " + std::to_string(tally.readyAssets) +
                        " assets, " + byteCount(tally.readyBytes) + " verified, " + downloaded);
    return;
  }
  // Progress is read only on failure, to show how far the preparation got, such as "3/12 assets".
  ResourceProgress progress = service_.PreparationProgress();
  hostLog(kTopic, session_ + " failed after " + elapsed + " at " +
                      std::to_string(progress.Completed) + "/" + std::to_string(progress.Total) +
                      " assets, " + downloaded + ": " + withoutSecret(outcome.error(), token_));
}

}  // namespace lumaro
