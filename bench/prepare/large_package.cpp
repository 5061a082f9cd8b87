/*
 * Measures preparation of a package of about 10 GiB against a bare loop of the same steps when the
 * cache is cold, and against openssl when it is warm. The package is described, the disk checked
 * and the server forked once; the rounds then share that server. Each round removes one copy
 * before writing the next and swaps the order of the contenders, and the closing ratios are taken
 * from medians.
 */
#include "large_package.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "audio_cache.h"
#include "floor_loop.h"
#include "generated_package.h"
#include "processes.h"
#include "timed_preparation.h"

namespace bench {

namespace {

// Floating point, so that byte counts divided by these keep their fraction.
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kGiB = 1024.0 * kMiB;
const std::string kToken = "bench-token";

// The vectors hold seconds, one entry a round; peakGrowth is in bytes and keeps the worst round.
struct LargeTimings {
  std::vector<double> cold, floor, warm, digest;
  long long peakGrowth = 0;
};

void checkFreeSpace(const std::string& work, int64_t bytes) {
  struct statvfs disk;
  if (::statvfs(work.c_str(), &disk) != 0) fail("cannot read the free space of " + work);
  // f_bavail leaves out blocks reserved for root and counts in units of f_frsize.
  const double free = static_cast<double>(disk.f_bavail) * static_cast<double>(disk.f_frsize);
  // One copy of the package at a time, and room left for the others who share the disk.
  if (free < static_cast<double>(bytes) + 10 * kGiB)
    fail("the large package needs " + std::to_string(bytes / (1 << 30)) + " GiB and 10 GiB to " +
         "spare in " + work + ", which has " + std::to_string(static_cast<long long>(free / kGiB)) +
         " GiB free");
}

// Removes a round's copy and waits until the disk has let go of it, so that the next timed run
// does not pay for it.
void removeCopy(const std::string& folder) {
  std::filesystem::remove_all(folder);
  ::sync();
}

double timeFloor(const GeneratedPackageServer& server, const SyntheticPackage& package,
                 const std::string& folder) {
  std::filesystem::create_directories(folder);
  // Only the time measured inside the loop is returned, so making and removing the folder does not
  // count.
  double seconds = timeFloorLoop(server.baseUrl(), kToken, {package}, folder);
  removeCopy(folder);
  return seconds;
}

// Cold into a fresh cache, its peak RSS growth, then warm and openssl in the round's order.
void timeCache(const GeneratedPackageServer& server, const SyntheticPackage& package,
               const std::string& cache, bool oursFirst, LargeTimings& times) {
  auto made = lumaro::newDesktopService(cache, server.baseUrl());
  if (!made) fail(made.error());
  // The order matters: clear the high-water mark, read the current RSS, prepare, then read the
  // peak. With 30 MiB before and a peak of 33 MiB the growth is 3 MiB; without the reset an
  // earlier, higher peak would be charged to this run.
  if (!resetPeakRss()) fail("cannot reset the peak RSS (/proc/self/clear_refs)");
  const long long before = statusBytes("VmRSS");
  times.cold.push_back(timePreparation(**made, package, kToken));
  times.peakGrowth = std::max(times.peakGrowth, statusBytes("VmHWM") - before);

  // One openssl process gets all the files. They exist only once the cold run has filled the
  // cache, so this cannot move ahead of it.
  std::vector<std::string> digest{"openssl", "dgst", "-sha256"};
  for (const SyntheticAsset& asset : package.assets) digest.push_back(cache + "/" + asset.id);
  for (int turn = 0; turn < 2; ++turn) {
    // Runs both sides once whatever the flag: if oursFirst is true, turn 0 is warm and turn 1
    // openssl; if false, turn 0 is openssl and turn 1 warm.
    if ((turn == 0) == oursFirst) {
      times.warm.push_back(timePreparation(**made, package, kToken));
    } else {
      Clock::time_point start = Clock::now();
      if (!run(digest)) fail("openssl dgst failed");
      times.digest.push_back(secondsSince(start));
    }
  }
  // Destroy the service before deleting its folder, since a file still open would keep its blocks
  // on the disk.
  made->reset();
  removeCopy(cache);
}

}  // namespace

// Needs at least one round, as the medians and the back() calls rely on recorded figures.
void runLargePackage(const std::string& work, int rounds) {
  constexpr int64_t kLarge = 64 * 1024 * 1024;
  Clock::time_point start = Clock::now();
  // 158 × 64 MiB is 10112 MiB and 2000 × 64 KiB is 125 MiB, together 10237 MiB or just under 10
  // GiB.
  GeneratedPackage generated =
      describeGeneratedPackage(5, {{158, kLarge, "audio/wav"}, {2000, 64 * 1024, "image/png"}}, 5);
  const SyntheticPackage& package = generated.package;
  std::printf("large package: %zu assets, %.2f GiB (ids computed in %.1f s); %d rounds; %s\n",
              package.assets.size(), package.totalBytes() / kGiB, secondsSince(start), rounds,
              work.c_str());
  std::fflush(stdout);
  checkFreeSpace(work, package.totalBytes());
  // Forked after the hashing threads have been joined and before a service is created.
  GeneratedPackageServer server(generated);

  LargeTimings times;
  for (int round = 0; round < rounds; ++round) {
    const std::string name = std::to_string(round + 1);
    // Round 1 runs floor, cold, openssl, warm; round 2 runs cold, warm, openssl, floor.
    const bool floorFirst = round % 2 == 0;
    if (floorFirst) times.floor.push_back(timeFloor(server, package, work + "/floor-" + name));
    timeCache(server, package, work + "/cache-" + name, !floorFirst, times);
    if (!floorFirst) times.floor.push_back(timeFloor(server, package, work + "/floor-" + name));
    std::printf("round %d: cold %.2f s, floor %.2f s; warm %.2f s, openssl %.2f s\n", round + 1,
                times.cold.back(), times.floor.back(), times.warm.back(), times.digest.back());
    std::fflush(stdout);
  }
  const double bytes = static_cast<double>(package.totalBytes());
  std::printf(
      "warm: median %.2f s (%.0f MiB/s); openssl dgst -sha256: median %.2f s (%.0f MiB/s)\n",
      median(times.warm), bytes / kMiB / median(times.warm), median(times.digest),
      bytes / kMiB / median(times.digest));
  std::printf("large_cold_over_floor_loop: %.3f (target ≤ 1.05)\n",
              median(times.cold) / median(times.floor));
  std::printf("large_peak_rss_growth: %.2f MiB (target ≤ 4 MiB)\n", times.peakGrowth / kMiB);
  // Both sides read the same bytes, so the throughput ratio is the inverse ratio of times: openssl
  // 9.8 s over warm 10 s gives 0.98.
  std::printf("large_warm_throughput_over_openssl: %.3f (target ≥ 0.95)\n",
              median(times.digest) / median(times.warm));
}

}  // namespace bench
