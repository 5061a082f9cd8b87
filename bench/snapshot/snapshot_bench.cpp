// Benchmark of the memory a preparation takes for a large runtime snapshot: stand-in services
// in child processes answer snapshots of about 16 MiB, each with a package of 200 small
// assets, in two shapes: a long game's transcript, and short lines to many participants (more
// and smaller values). The preparation runs on a thread of its own, as the shell's bound calls
// do. Per trial: the resident set before the call, its peak during the call (VmHWM after
// resetting it through /proc/self/clear_refs) and after. Prints, the worse of the two shapes:
//   snapshot_peak_rss_over_answer: peak growth over the answer's size, worst trial
//   snapshot_retained_over_answer: resident growth from before the first call to after the
//     last, over the answer's size
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "audio_cache.h"
#include "processes.h"
#include "snapshot_service.h"

namespace {

using namespace bench;

constexpr double kMiB = 1024.0 * 1024.0;
constexpr int64_t kSession = 41;
constexpr double kPeakTarget = 4.0;
constexpr double kRetainedTarget = 0.5;

struct Options {
  int trials = 5;
  size_t answerBytes = 16 * 1024 * 1024;
  std::string parent;
  std::string shape;  // "transcript" or "dense": measure that one; empty: both, each alone
};

Options parseOptions(int argc, char** argv) {
  Options options;
  const char* tmp = std::getenv("TMPDIR");
  options.parent = tmp && *tmp ? tmp : "/tmp";
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--quick") {
      options.trials = 2;
    } else if (arg == "--trials" && i + 1 < argc) {
      options.trials = std::atoi(argv[++i]);
    } else if (arg == "--answer-mib" && i + 1 < argc) {
      options.answerBytes = static_cast<size_t>(std::atof(argv[++i]) * kMiB);
    } else if (arg == "--work" && i + 1 < argc) {
      options.parent = argv[++i];
    } else if (arg == "--shape" && i + 1 < argc) {
      options.shape = argv[++i];
    } else {
      fail(
          "usage: snapshot_bench [--quick] [--trials N] [--answer-mib M] [--work PARENT_DIR] "
          "[--shape transcript|dense]");
    }
  }
  if (options.trials < 1) fail("--trials must be at least 1");
  if (!options.shape.empty() && options.shape != "transcript" && options.shape != "dense")
    fail("--shape is transcript or dense");
  return options;
}

struct Trial {
  long long before = 0, peak = 0, after = 0;
};

// One preparation of the served session, with the resident set around it.
Trial measure(lumaro::DesktopService& service, const ServedSnapshot& snapshot) {
  Trial trial;
  if (!resetPeakRss()) fail("cannot reset the peak RSS (/proc/self/clear_refs)");
  trial.before = statusBytes("VmRSS");
  auto result = service.PrepareResources(snapshot.sessionId, snapshot.contentHash, "bench-token");
  trial.peak = statusBytes("VmHWM");
  trial.after = statusBytes("VmRSS");
  if (!result) fail("preparation failed: " + result.error());
  if (result->size() != snapshot.assets) fail("preparation returned too few assets");
  return trial;
}

// The trials of one shape, run on one thread as the shell's lane of the operation runs them;
// prints them and, last, "figures: PEAK RETAINED" as shares of the answer.
void runShape(const Options& options, const SnapshotService& server, const std::string& cache) {
  const ServedSnapshot& snapshot = server.snapshot();
  std::printf("%s answer: %zu bytes (%.2f MiB), %zu messages, %zu assets\n", options.shape.c_str(),
              snapshot.answerBytes, snapshot.answerBytes / kMiB, snapshot.messages,
              snapshot.assets);
  auto made = lumaro::newDesktopService(cache, server.baseUrl());
  if (!made) fail(made.error());
  std::vector<Trial> trials;
  std::string error;
  std::thread lane([&] {
    try {
      for (int i = 0; i < options.trials; ++i) trials.push_back(measure(**made, snapshot));
    } catch (const std::exception& failure) {
      error = failure.what();
    }
  });
  lane.join();
  if (!error.empty()) fail(error);

  long long peak = 0;
  for (size_t i = 0; i < trials.size(); ++i) {
    const Trial& t = trials[i];
    std::printf("  trial %zu: resident %.1f MiB before, peak +%.1f MiB, after +%.1f MiB\n", i + 1,
                t.before / kMiB, (t.peak - t.before) / kMiB, (t.after - t.before) / kMiB);
    peak = std::max(peak, t.peak - t.before);
  }
  const long long retained = trials.back().after - trials.front().before;
  std::printf("  peak growth, worst trial: %.1f MiB; kept after the last call: %.1f MiB\n",
              peak / kMiB, retained / kMiB);
  const double answer = static_cast<double>(snapshot.answerBytes);
  std::printf("figures: %.4f %.4f\n", peak / answer, retained / answer);
}

// Each shape in a process of its own (this program again), so that neither measures memory
// the other left to the allocator; prints the worse figures of the two.
int runBoth(const Options& options) {
  std::printf("%d trials per shape\n", options.trials);
  std::fflush(stdout);
  double peak = 0, retained = 0;
  for (const char* shape : {"transcript", "dense"}) {
    std::string output;
    bool ok = runOutput(
        {"/proc/self/exe", "--shape", shape, "--trials", std::to_string(options.trials),
         "--answer-mib", std::to_string(options.answerBytes / kMiB), "--work", options.parent},
        output);
    size_t figures = output.rfind("figures: ");
    double shapePeak = 0, shapeRetained = 0;
    if (!ok || figures == std::string::npos ||
        std::sscanf(output.c_str() + figures, "figures: %lf %lf", &shapePeak, &shapeRetained) != 2)
      fail("the " + std::string(shape) + " run failed:\n" + output);
    std::fwrite(output.data(), 1, figures, stdout);
    peak = std::max(peak, shapePeak);
    retained = std::max(retained, shapeRetained);
  }
  std::printf("snapshot_peak_rss_over_answer: %.2f (target ≤ %.0f)\n", peak, kPeakTarget);
  std::printf("snapshot_retained_over_answer: %.2f (target ≤ %.2f)\n", retained, kRetainedTarget);
  return 0;
}

// One shape: its server forked before any thread starts, a work folder removed at the end.
int runOneShape(const Options& options) {
  const bool dense = options.shape == "dense";
  SnapshotService server(kSession + (dense ? 1 : 0), options.answerBytes, dense);
  std::string work = options.parent + "/lumaro-snapshot-bench-XXXXXX";
  if (!::mkdtemp(work.data())) fail("cannot create a folder in " + options.parent);
  try {
    runShape(options, server, work + "/cache");
  } catch (...) {
    std::filesystem::remove_all(work);
    throw;
  }
  std::filesystem::remove_all(work);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Options options = parseOptions(argc, argv);
    return options.shape.empty() ? runBoth(options) : runOneShape(options);
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::cerr << "snapshot_bench: " << error.what() << std::endl;
    return 1;
  }
}
