/*
 * Runs a private service process for the benchmark and talks to it through curl child processes.
 * Construction spawns the launcher, reads the announced address from its log, then signs in and
 * keeps the token. Creating a package posts a request, then uses that token to read the new
 * session's snapshot and list its assets. Answers pass through one envelope check before their
 * data is used, and destruction stops the process.
 */
#include "standin_service.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "processes.h"

namespace bench {

namespace {

const std::string kAdminPhone = "13900000009";

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The "data" of a success envelope; fails on anything else.
nlohmann::json dataOf(const std::string& answer, const std::string& what) {
  // With exceptions off, malformed text parses to a discarded value, which is not an object, so it
  // takes the same path as a refusal.
  nlohmann::json envelope = nlohmann::json::parse(answer, nullptr, false);
  if (!envelope.is_object() || envelope.value("code", "") != "SUCCESS")
    fail("stand-in service refused " + what + ": " + answer.substr(0, 300));
  return envelope["data"];
}

}  // namespace

StandInService::StandInService(const std::string& launcher, const std::string& folder)
    : folder_(folder) {
  const std::string log = folder + "/devservice.log";
  std::ostringstream password;
  password << "bench-" << ::getpid() << "-"
           << std::chrono::steady_clock::now().time_since_epoch().count();
  // Port 0 leaves the choice of a free port to the system, so the address is known only from the
  // log polled below.
  pid_ = spawn(
      {launcher, "--port", "0", "--admin-phone", kAdminPhone, "--admin-password", password.str()},
      log);
  if (pid_ < 0) fail("cannot start " + launcher);
  const std::regex listening("listening on (http://127\\.0\\.0\\.1:[0-9]+)");
  // At 50 ms a try, 1200 tries wait about 60 seconds; the whole log is read again on each.
  for (int attempt = 0; attempt < 1200 && baseUrl_.empty(); ++attempt) {
    std::smatch found;
    std::string text = readFile(log);
    if (std::regex_search(text, found, listening))
      baseUrl_ = found[1];
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (baseUrl_.empty()) fail("the stand-in service did not start; see " + log);
  // The address must be known by now, as `post` builds its URL from it; `get` needs the token
  // stored here.
  nlohmann::json login = {{"phone", kAdminPhone}, {"password", password.str()}};
  token_ = dataOf(post("/auth/login", login.dump()), "the sign-in")["token"];
}

StandInService::~StandInService() { stop(pid_); }

std::string StandInService::post(const std::string& path, const std::string& body) {
  const std::string bodyFile = folder_ + "/request.json";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before curl reads it. Each post overwrites the same file, so posts must not overlap.
  std::ofstream(bodyFile, std::ios::trunc) << body;
  std::string answer;
  // Without --fail, curl exits with success on HTTP error statuses too, so those answers are left
  // to `dataOf`.
  if (!runOutput(
          {"curl", "--silent", "--show-error", "-X", "POST", "-H", "Content-Type: application/json",
           "--data-binary", "@" + bodyFile, baseUrl_ + path},
          answer))
    fail("POST " + path + " to the stand-in service failed");
  return answer;
}

std::string StandInService::get(const std::string& path) {
  std::string answer;
  if (!runOutput({"curl", "--silent", "--show-error", "-H", "Authorization: Bearer " + token_,
                  baseUrl_ + path},
                 answer))
    fail("GET " + path + " from the stand-in service failed");
  return answer;
}

SyntheticPackage StandInService::createPackage(int count, int64_t size, const std::string& mime,
                                               const std::string& variant) {
  // The document count rounds up: 120 assets give 169 / 50 = 3 documents, and 0 assets still give
  // one.
  nlohmann::json request = {{"assetCount", count}, {"assetSize", size},
                            {"mimeType", mime},    {"documents", std::max(1, (count + 49) / 50)},
                            {"prepare", true},     {"variant", variant}};
  nlohmann::json made = dataOf(post("/__dev/packages/synthetic", request.dump()), "a package");
  SyntheticPackage package;
  package.sessionId = made["gameSessionId"];
  package.contentHash = made["contentHash"];
  nlohmann::json runtime = dataOf(
      get("/admin/game-sessions/" + std::to_string(package.sessionId) + "/runtime"), "a snapshot");
  for (const auto& document : runtime["package"]["content"]["documents"]) {
    for (const auto& media : document["media"]) {
      package.assets.push_back(
          {media["assetId"], media["mimeType"], media["byteSize"], document["documentId"]});
    }
  }
  if (static_cast<int>(package.assets.size()) != count) fail("the stand-in listed too few assets");
  return package;
}

}  // namespace bench
