// Benchmark of the session media preparation against a local server serving a synthetic
// package: nginx over files written by the benchmark, or (--stand-in) the stand-in online
// service generating its own synthetic packages. Prints, from one run with interleaved rounds:
//   (a) cold preparation / reference (curl downloads, sync FILE..., openssl dgst -sha256), the
//       batch reference; and cold preparation / floor: a minimal loop of the per-asset steps
//       (one reused connection; temporary file, flush, hash from disk, rename; one asset after
//       the other), the floor of the preparation's own algorithm
//   (b) warm re-verification / openssl dgst -sha256 over the cached files
//   (c) peak RSS growth while preparing one 64 MiB asset
//   (d) cancellation latency: ReleaseResources during a stalled download until
//       PrepareResources returns (worst of 20)
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include <nlohmann/json.hpp>

#include "audio_cache.h"
#include "floor_loop.h"
#include "large_package.h"
#include "nginx_server.h"
#include "processes.h"
#include "sha256.h"
#include "stall_server.h"
#include "standin_service.h"
#include "synthetic_package.h"
#include "timed_preparation.h"

namespace {

using namespace bench;

constexpr int64_t kMiB = 1024 * 1024;
const std::string kToken = "bench-token";

struct Options {
  bool quick = false;
  int rounds = 5;
  std::string parent;
  bool keep = false;
  std::string standIn;  // devservice launcher; empty for nginx
  bool large = false;   // the run over a 10 GiB package instead
};

constexpr const char* kUsage =
    "usage: prepare_bench [--quick] [--rounds N] [--work PARENT_DIR] [--keep] "
    "[--stand-in DEVSERVICE | --ten-gib]";

Options parseOptions(int argc, char** argv) {
  Options options;
  const char* tmp = std::getenv("TMPDIR");
  options.parent = tmp && *tmp ? tmp : "/tmp";
  bool roundsGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--quick") {
      options.quick = true;
    } else if (arg == "--rounds" && i + 1 < argc) {
      options.rounds = std::atoi(argv[++i]);
      roundsGiven = true;
    } else if (arg == "--work" && i + 1 < argc) {
      options.parent = argv[++i];
    } else if (arg == "--keep") {
      options.keep = true;
    } else if (arg == "--stand-in" && i + 1 < argc) {
      options.standIn = argv[++i];
    } else if (arg == "--ten-gib") {
      options.large = true;
    } else {
      fail(kUsage);
    }
  }
  if (!roundsGiven)
    options.rounds = options.large ? (options.quick ? 1 : 3) : options.quick ? 3 : 5;
  if (options.rounds < 1) fail("--rounds must be at least 1");
  return options;
}

std::string makeWorkFolder(const std::string& parent) {
  std::string pattern = parent + "/lumaro-bench-XXXXXX";
  if (!::mkdtemp(pattern.data())) fail("cannot create a folder in " + parent);
  ::chmod(pattern.c_str(), 0755);  // the server's workers read below it
  return pattern;
}

std::string mediaUrl(const std::string& base, const SyntheticPackage& package,
                     const SyntheticAsset& asset) {
  return base + "/admin/game-sessions/" + std::to_string(package.sessionId) + "/documents/" +
         asset.document + "/media/" + asset.id;
}

// The packages one after the other (the stand-in makes packages of one asset size each).
double timePreparations(lumaro::DesktopService& service,
                        const std::vector<SyntheticPackage>& packages, const std::string& token) {
  double seconds = 0;
  for (const SyntheticPackage& package : packages)
    seconds += timePreparation(service, package, token);
  return seconds;
}

// The same downloads with curl in one process, each file flushed, then hashed by openssl.
double timeReference(const std::string& curlConfig, const std::vector<std::string>& files) {
  std::vector<std::string> sync{"sync"};
  std::vector<std::string> digest{"openssl", "dgst", "-sha256"};
  sync.insert(sync.end(), files.begin(), files.end());
  digest.insert(digest.end(), files.begin(), files.end());
  Clock::time_point start = Clock::now();
  if (!run({"curl", "--silent", "--fail", "--config", curlConfig})) fail("curl failed");
  if (!run(sync)) fail("sync failed");
  if (!run(digest)) fail("openssl dgst failed");
  return secondsSince(start);
}

double timeDigest(const std::vector<std::string>& files) {
  std::vector<std::string> digest{"openssl", "dgst", "-sha256"};
  digest.insert(digest.end(), files.begin(), files.end());
  Clock::time_point start = Clock::now();
  if (!run(digest)) fail("openssl dgst failed");
  return secondsSince(start);
}

long long peakRssGrowth(lumaro::DesktopService& service, const SyntheticPackage& big,
                        const std::string& token) {
  std::filesystem::remove(service.root() + "/" + big.assets[0].id);
  service.ReleaseResources();
  if (!resetPeakRss()) fail("cannot reset the peak RSS (/proc/self/clear_refs)");
  long long before = statusBytes("VmRSS");
  timePreparation(service, big, token);
  long long peak = statusBytes("VmHWM");
  return peak - before;
}

double cancellationLatency(const std::string& work, int trials) {
  nlohmann::json envelope = {{"code", "SUCCESS"},
                             {"data",
                              {{"session", {{"gameSessionId", 3}}},
                               {"package",
                                {{"contentHash", lumaro::sha256Hex("stalled package")},
                                 {"content",
                                  {{"documents",
                                    {{{"documentId", "doc"},
                                      {"media",
                                       {{{"assetId", lumaro::sha256Hex("never sent")},
                                         {"mimeType", "audio/wav"},
                                         {"byteSize", 4 * kMiB}}}}}}}}}}}}}};
  StallServer server(envelope.dump());
  auto made = lumaro::newDesktopService(work + "/cache-stall", server.baseUrl());
  if (!made) fail(made.error());
  lumaro::DesktopService& service = **made;
  const std::string hash = envelope["data"]["package"]["contentHash"];

  std::vector<double> latencies;
  for (int trial = 0; trial < trials; ++trial) {
    Clock::time_point returned;
    std::string error;
    std::thread preparing([&] {
      auto result = service.PrepareResources(3, hash, kToken);
      returned = Clock::now();
      error = result ? "succeeded" : result.error();
    });
    if (!server.waitForStalls(trial + 1)) fail("the download did not stall");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // blocked in its poll by now
    Clock::time_point released = Clock::now();
    service.ReleaseResources();
    preparing.join();
    if (error != "preparation cancelled") fail("cancelled preparation ended with: " + error);
    latencies.push_back(std::chrono::duration<double, std::milli>(returned - released).count());
  }
  std::printf("cancellation latency over %d trials: min %.3f ms, median %.3f ms, max %.3f ms\n",
              trials, minimum(latencies), median(latencies), maximum(latencies));
  return maximum(latencies);
}

// The server of a run: where the packages come from and the token it wants.
struct Backend {
  std::string baseUrl;
  std::string token;
  std::vector<SyntheticPackage> packages;  // the timed preparation
  SyntheticPackage big;                    // one 64 MiB asset
  std::unique_ptr<NginxServer> nginx;
  std::unique_ptr<StandInService> standIn;
};

// nginx over package files written into `work`, with `large` 4 MiB and `small` 64 KiB assets.
Backend startNginx(const std::string& work, int large, int small) {
  const std::string served = work + "/served";
  std::filesystem::create_directories(served);
  ::chmod(served.c_str(), 0755);
  Backend backend;
  backend.packages.push_back(
      writePackage(served, work + "/runtime-1.json", 1,
                   {{large, 4 * kMiB, "audio/wav"}, {small, 64 * 1024, "image/png"}}, 1));
  backend.big = writePackage(served, work + "/runtime-2.json", 2, {{1, 64 * kMiB, "audio/wav"}}, 2);
  backend.nginx = std::make_unique<NginxServer>(
      work + "/nginx", served,
      std::map<int64_t, std::string>{{1, work + "/runtime-1.json"}, {2, work + "/runtime-2.json"}});
  backend.baseUrl = backend.nginx->baseUrl();
  backend.token = kToken;
  return backend;
}

// The stand-in service, generating packages of one asset size each.
Backend startStandIn(const std::string& launcher, const std::string& work, int large, int small) {
  Backend backend;
  backend.standIn = std::make_unique<StandInService>(launcher, work);
  const std::string variant = std::to_string(::getpid());
  backend.packages.push_back(backend.standIn->createPackage(large, 4 * kMiB, "audio/wav", variant));
  backend.packages.push_back(
      backend.standIn->createPackage(small, 64 * 1024, "image/png", variant));
  backend.big = backend.standIn->createPackage(1, 64 * kMiB, "audio/wav", variant);
  backend.baseUrl = backend.standIn->baseUrl();
  backend.token = backend.standIn->token();
  return backend;
}

// Each round writes into fresh folders, so that no timed run pays for the removal of an
// earlier round's files (on a disk mounted with discard, freed blocks are trimmed at the
// next journal commits); everything is removed at the end.
struct RoundFolders {
  std::string cache, reference, floor, curlConfig;
  std::vector<std::string> cachedFiles, referenceFiles;
};

// The folders of round `name`, and the curl configuration that downloads every package into
// its reference folder.
RoundFolders foldersFor(const std::string& work, const Backend& backend, const std::string& name) {
  RoundFolders folders{work + "/cache-" + name,
                       work + "/reference-" + name,
                       work + "/floor-" + name,
                       work + "/curl-" + name + ".conf",
                       {},
                       {}};
  std::filesystem::create_directories(folders.reference);
  std::filesystem::create_directories(folders.floor);
  std::ofstream out(folders.curlConfig, std::ios::trunc);
  out << "header = \"Authorization: Bearer " << backend.token << "\"\n";
  for (const SyntheticPackage& package : backend.packages) {
    out << "url = \"" << backend.baseUrl << "/admin/game-sessions/" << package.sessionId
        << "/runtime\"\n";
    out << "output = \"" << folders.reference << "/runtime-" << package.sessionId << ".json\"\n";
    for (const SyntheticAsset& asset : package.assets) {
      out << "url = \"" << mediaUrl(backend.baseUrl, package, asset) << "\"\n";
      out << "output = \"" << folders.reference << "/" << asset.id << "\"\n";
      folders.referenceFiles.push_back(folders.reference + "/" + asset.id);
      folders.cachedFiles.push_back(folders.cache + "/" + asset.id);
    }
  }
  return folders;
}

std::unique_ptr<lumaro::DesktopService> serviceFor(const Backend& backend,
                                                   const std::string& cache) {
  auto made = lumaro::newDesktopService(cache, backend.baseUrl);
  if (!made) fail(made.error());
  return std::move(*made);
}

// The figures of every round, in seconds.
struct Timings {
  std::vector<double> cold, coldReference, coldFloor, warm, warmReference;
};

// One untimed pass of each, so that both start from the same warm server.
void warmUp(const std::string& work, const Backend& backend) {
  RoundFolders folders = foldersFor(work, backend, "warm-up");
  timePreparations(*serviceFor(backend, folders.cache), backend.packages, backend.token);
  timeReference(folders.curlConfig, folders.referenceFiles);
  timeFloorLoop(backend.baseUrl, backend.token, backend.packages, folders.floor);
}

void timeRound(const std::string& work, const Backend& backend, int round, Timings& times) {
  RoundFolders folders = foldersFor(work, backend, std::to_string(round + 1));
  auto service = serviceFor(backend, folders.cache);
  ::sync();
  bool oursFirst = round % 2 == 0;
  // The three cold runs in a rotating order, so that none always runs first.
  for (int turn = 0; turn < 3; ++turn) {
    switch ((turn + round) % 3) {
      case 0:
        times.cold.push_back(timePreparations(*service, backend.packages, backend.token));
        break;
      case 1:
        times.coldReference.push_back(timeReference(folders.curlConfig, folders.referenceFiles));
        break;
      default:
        times.coldFloor.push_back(
            timeFloorLoop(backend.baseUrl, backend.token, backend.packages, folders.floor));
    }
  }
  for (int turn = 0; turn < 2; ++turn) {
    if ((turn == 0) == oursFirst) {
      times.warm.push_back(timePreparations(*service, backend.packages, backend.token));
    } else {
      times.warmReference.push_back(timeDigest(folders.cachedFiles));
    }
  }
  std::printf(
      "round %d: cold %.3f s, reference %.3f s, floor %.3f s; warm %.3f s, reference %.3f s\n",
      round + 1, times.cold.back(), times.coldReference.back(), times.coldFloor.back(),
      times.warm.back(), times.warmReference.back());
  std::fflush(stdout);
}

void printTimings(const Timings& times) {
  std::printf("cold: min %.3f s, median %.3f s; reference: min %.3f s, median %.3f s\n",
              minimum(times.cold), median(times.cold), minimum(times.coldReference),
              median(times.coldReference));
  std::printf("warm: min %.3f s, median %.3f s; reference: min %.3f s, median %.3f s\n",
              minimum(times.warm), median(times.warm), minimum(times.warmReference),
              median(times.warmReference));
  std::printf("cold floor loop: min %.3f s, median %.3f s\n", minimum(times.coldFloor),
              median(times.coldFloor));
}

void printRatios(const Timings& times, long long growth, double latency) {
  std::printf("cold preparation / floor loop: %.3f (target <= 1.05)\n",
              median(times.cold) / median(times.coldFloor));
  std::printf("cold preparation / batch reference: %.3f (target <= 1.10)\n",
              median(times.cold) / median(times.coldReference));
  std::printf("warm re-verification / reference: %.3f (target <= 1.05)\n",
              median(times.warm) / median(times.warmReference));
  std::printf("peak RSS growth, one 64 MiB asset: %.2f MiB (target <= 4 MiB)\n",
              static_cast<double>(growth) / kMiB);
  std::printf("cancellation latency, worst of 20: %.3f ms (target <= 10 ms)\n", latency);
}

int runBenchmark(const Options& options, const std::string& work) {
  const int large = options.quick ? 20 : 200;
  const int small = options.quick ? 200 : 2000;
  std::printf(
      "package: %d assets of 4 MiB and %d of 64 KiB; %d rounds; server %s; work folder %s\n", large,
      small, options.rounds, options.standIn.empty() ? "nginx" : "stand-in service", work.c_str());
  std::fflush(stdout);
  Backend backend = options.standIn.empty() ? startNginx(work, large, small)
                                            : startStandIn(options.standIn, work, large, small);

  warmUp(work, backend);
  Timings times;
  for (int round = 0; round < options.rounds; ++round) timeRound(work, backend, round, times);
  printTimings(times);

  long long growth = 0;
  auto bigService = serviceFor(backend, work + "/cache-big");
  for (int trial = 0; trial < 3; ++trial)
    growth = std::max(growth, peakRssGrowth(*bigService, backend.big, backend.token));
  std::printf("peak RSS growth preparing one 64 MiB asset, worst of 3: %lld bytes\n", growth);

  double latency = cancellationLatency(work, 20);
  printRatios(times, growth, latency);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string work;
  std::unique_ptr<FolderRemover> remover;  // should this process be killed
  int status = 1;
  try {
    Options options = parseOptions(argc, argv);
    work = makeWorkFolder(options.parent);
    remover = std::make_unique<FolderRemover>(work);
    status =
        options.large ? (runLargePackage(work, options.rounds), 0) : runBenchmark(options, work);
    if (options.keep) {
      remover->keep();
      work.clear();
    }
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::cerr << "prepare_bench: " << error.what() << std::endl;
  }
  if (!work.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
  }
  remover.reset();
  return status;
}
