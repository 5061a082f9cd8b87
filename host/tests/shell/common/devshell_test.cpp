// lumaro-devshell as a process, over real HTTP: the ready line, the page, the reserved
// paths, the launch secret, other users' connections, Host-header rejection, the cache folder,
// signals and start-up failures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bound_service.h"
#include "child_client.h"
#include "serving_support.h"
#include "startup.h"
#include "temp_dir.h"
#include "unique_fd.h"

// Starts the built devshell as a child process for each test and checks it from outside, through
// its pipes, its exit status, its files and raw HTTP requests. Devshell spawns the process, reads
// the ready line to learn the port, and later collects the rest of the output when the process
// ends. The fixture does this once per test with folders of its own, then fetches the page's
// document for the cookie that the calls must carry. The order matters: the port comes from the
// ready line, the cookie needs the port, and the full output is there only after wait() has seen
// the exit.
extern char** environ;

namespace lumaro {
namespace {

using nlohmann::json;
using testing::RawClient;
using testing::WireResponse;

// Reads what a pipe holds until `stop` says enough or the limit passes.
std::string readPipe(int fd, std::chrono::milliseconds limit,
                     const std::function<bool(const std::string&)>& stop) {
  // Returns whatever has arrived when the loop ends, so a timeout, a closed pipe and a read error
  // all give the text so far and the caller judges it.
  std::string text;
  // One deadline covers the whole read. With a fresh limit per chunk, a process that keeps writing
  // slowly could hold the test far beyond it.
  auto end = std::chrono::steady_clock::now() + limit;
  while (!stop(text)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    // This must come before poll, because a negative timeout would make poll wait without limit.
    if (left.count() <= 0) break;
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(left.count())) <= 0) break;
    char chunk[4096];
    ssize_t got = read(fd, chunk, sizeof chunk);
    // A result of 0 is end of file, which comes once no process holds the write end any more.
    if (got <= 0) break;
    text.append(chunk, static_cast<size_t>(got));
  }
  return text;
}

// One devshell process with its standard output and error on pipes.
class Devshell {
 public:
  explicit Devshell(std::vector<std::string> args) {
    int out[2], err[2];
    // Close-on-exec keeps the pipe ends out of the child and out of other devshells started later.
    // The copies that adddup2 makes as descriptors 1 and 2 do not have the flag, so those stay
    // open in the child.
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> argv{const_cast<char*>(LUMARO_DEVSHELL)};
    // The pointers lead into args, which is the constructor's own copy and lives until the spawn
    // is done. The list must end with a null pointer.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, LUMARO_DEVSHELL, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up its write ends, otherwise the reads in wait() would not see end of file
    // after the child's exit and would run to their time limit.
    close(out[1]);
    close(err[1]);
    out_.reset(out[0]);
    err_.reset(err[0]);
  }
  Devshell(const Devshell&) = delete;
  Devshell& operator=(const Devshell&) = delete;
  ~Devshell() {
    // A test that stops early leaves its process running, so it is killed and reaped here. After
    // wait() has reaped it, the number may belong to another process and must not be signalled.
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // The first line on standard output (waits up to 20 s).
  std::string firstLine() {
    // The check joins text kept from earlier calls with the new text, so a second call returns at
    // once when a whole line is already held. Bytes read beyond the line stay in stdout_ for the
    // later comparison of the full output.
    stdout_ += readPipe(out_.get(), std::chrono::seconds(20), [this](const std::string& text) {
      return (stdout_ + text).find('\n') != std::string::npos;
    });
    // Without a newline, find gives npos and substr returns everything read, which makes partial
    // output visible in a failure message.
    return stdout_.substr(0, stdout_.find('\n'));
  }

  // The port of the ready line, 0 when the line is not exactly the expected one.
  uint16_t port() {
    std::smatch match;
    std::string line = firstLine();
    static const std::regex ready("^listening on http://127\\.0\\.0\\.1:([0-9]+)$");
    if (!std::regex_match(line, match, ready)) return 0;
    return static_cast<uint16_t>(std::stoi(match[1]));
  }

  void signal(int number) { kill(pid_, number); }

  // Exit status, or -1 when the process did not end within the limit (or died by a signal).
  int wait(std::chrono::seconds limit = std::chrono::seconds(20)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      // WNOHANG makes waitpid return at once while the process runs, so the loop can keep its own
      // time limit, looking again every 20 ms.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        // Standard output is appended to what firstLine() already took from the pipe, while
        // standard error is read here for the first time. The stop function is constant false, so
        // reading goes on to end of file or 200 ms.
        stdout_ += readPipe(out_.get(), std::chrono::milliseconds(200),
                            [](const std::string&) { return false; });
        stderr_ = readPipe(err_.get(), std::chrono::milliseconds(200),
                           [](const std::string&) { return false; });
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  // Complete only after wait() has returned an exit status; before that it holds just what
  // firstLine() read.
  const std::string& stdoutText() const { return stdout_; }
  const std::string& stderrText() const { return stderr_; }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  UniqueFd out_, err_;
  std::string stdout_, stderr_;
};

// Each line in extraHeaders must bring its own \r\n, since the \r\n added after them is the blank
// line that ends the headers. Content-Length counts bytes, which is what size() gives for UTF-8
// text too.
WireResponse post(RawClient& client, uint16_t port, const std::string& path,
                  const std::string& body, const std::string& extraHeaders = "") {
  client.send("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
              "\r\nContent-Type: application/json\r\nContent-Length: " +
              std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body);
  return client.read();
}

// With exceptions turned off, a body that is not JSON gives a discarded value, so the comparison
// in the test fails instead of an exception ending it.
json jsonOf(const WireResponse& response) { return json::parse(response.body, nullptr, false); }

class DevshellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the system pick a free port, so tests running side by side do not collide; the
    // ready line tells which one it was.
    shell_ = std::make_unique<Devshell>(std::vector<std::string>{
        "--port", "0", "--cache", cache_.file("media"), "--state", cache_.file("state")});
    port_ = shell_->port();
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a live
    // port and a cookie.
    ASSERT_NE(port_, 0) << "ready line: '" << shell_->firstLine() << "'";
    secret_ = secretHeader(port_);
    ASSERT_NE(secret_, "");
  }

  // As a browser does: the page's document first, whose cookie goes with the calls.
  static std::string secretHeader(uint16_t port) {
    RawClient client(port);
    std::string setCookie = client.get("/").header("Set-Cookie");
    if (setCookie.empty()) return "";
    // Only the name and value before the first ';' go back to the server; the attributes after it
    // are for the browser. The closing \r\n lets the result be placed directly in a request's
    // header block.
    return "Cookie: " + setCookie.substr(0, setCookie.find(';')) + "\r\n";
  }

  // Declared before shell_ and therefore destroyed after it, so the process is gone before its
  // folders are.
  testing::TempDir cache_;
  std::unique_ptr<Devshell> shell_;
  uint16_t port_ = 0;
  std::string secret_;  // the Cookie header line that carries this launch's secret
};

TEST_F(DevshellTest, ServesThePageAndTheRuntimeModule) {
  // Checked before this test asks for media, so the folder has to come from the start-up and not
  // from a first download.
  struct stat info {};
  ASSERT_EQ(stat(cache_.file("media").c_str(), &info), 0) << "media folder not created";
  EXPECT_TRUE(S_ISDIR(info.st_mode));

  RawClient client(port_);
  WireResponse index = client.get("/");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.header("Content-Type"), "text/html; charset=utf-8");
  // A path that belongs to the page's own routing gets the same document, so reloading the page
  // there works.
  WireResponse route = client.get("/rooms/12");
  EXPECT_EQ(route.status, 200);
  EXPECT_EQ(route.body, index.body);

  WireResponse module = client.get("/__shell/runtime.js");
  EXPECT_EQ(module.status, 200);
  EXPECT_EQ(module.header("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_NE(module.body.find("export async function call("), std::string::npos);
  EXPECT_NE(module.body.find("export async function openUrl("), std::string::npos);

  // The request carries the right cookie, so the 404 means that it passed the secret check and the
  // media was not found. Without the cookie it would be 403.
  WireResponse media = client.get("/desktop-media/" + std::string(64, 'a'), secret_);
  EXPECT_EQ(media.status, 404);
  EXPECT_EQ(media.body, "404 page not found\n");
  EXPECT_EQ(media.header("Cross-Origin-Resource-Policy"), "same-origin");
  EXPECT_EQ(index.header("Cross-Origin-Resource-Policy"), "");
}

TEST_F(DevshellTest, CallsBoundOperationsByName) {
  // The messages the service gives for bad arguments, from a service of the same build.
  testing::TempDir other;
  auto service = newDesktopService(other.file("media"), serviceBaseUrl);
  ASSERT_TRUE(service.ok()) << service.error();
  shell::BoundService reference = bindDesktopService(**service);
  // Builds the answer the devshell should give by making the same call on the reference service,
  // so the test holds no copy of the messages and does not break when their wording changes.
  auto expectedError = [&](const char* name, json args) {
    return json({{"error", reference.call(name, args).error()}});
  };

  struct Case {
    const char* body;
    int status;
    json answer;
  };
  // Status 500 stands for a call that was understood but failed in the service, including an
  // unknown name. Status 400 stands for a request that could not be read as a call.
  const Case cases[] = {
      {R"({"name": "host.DesktopService.PreparationProgress", "args": []})", 200,
       json::parse(R"({"result": {"completed": 0, "total": 0}})")},
      {R"({"name": "host.DesktopService.ReleaseResources", "args": []})", 200,
       json::parse(R"({"result": null})")},
      {R"({"name": "host.DesktopService.PrepareResources", "args": [1]})", 500,
       expectedError("host.DesktopService.PrepareResources", json::array({1}))},
      {R"({"name": "host.DesktopService.PrepareResources", "args": ["7", "hash", "token"]})", 500,
       expectedError("host.DesktopService.PrepareResources", json::array({"7", "hash", "token"}))},
      {R"({"name": "host.DesktopService.PreparationProgress", "args": [1]})", 500,
       expectedError("host.DesktopService.PreparationProgress", json::array({1}))},
      {R"({"name": "host.DesktopService.Nothing", "args": []})", 500,
       expectedError("host.DesktopService.Nothing", json::array())},
      {R"({"name": "host.DesktopService.PreparationProgress", "args": "x"})", 400,
       json({{"error", "invalid call request: args must be an array"}})},
      {"not json", 400, json({{"error", "invalid call request"}})},
  };
  RawClient client(port_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    WireResponse answer = post(client, port_, "/__shell/call", c.body, secret_);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.header("Content-Type"), "application/json");
    EXPECT_EQ(jsonOf(answer), c.answer);
  }
  // A page of another origin cannot call.
  WireResponse foreign =
      post(client, port_, "/__shell/call", cases[0].body, secret_ + "Origin: http://evil.test\r\n");
  EXPECT_EQ(foreign.status, 403);
}

TEST_F(DevshellTest, RecordsOpenedUrls) {
  RawClient client(port_);
  // The list is read without a cookie here, unlike the posts that add to it.
  EXPECT_EQ(jsonOf(client.get("/__shell/opened")), json::array());
  EXPECT_EQ(post(client, port_, "/__shell/open-url", R"({"url": "https://example.test/app.apk"})",
                 secret_)
                .status,
            200);
  WireResponse refused =
      post(client, port_, "/__shell/open-url", R"({"url": "file:///etc/passwd"})", secret_);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(jsonOf(refused), json({{"error", "only folders can be opened"}}));
  // One entry after two posts shows that the refused address was not recorded.
  EXPECT_EQ(jsonOf(client.get("/__shell/opened")), json::array({"https://example.test/app.apk"}));
}

TEST_F(DevshellTest, BoundCallsAndMediaNeedTheSecretOfThisLaunch) {
  Devshell other({"--port", "0", "--cache", cache_.file("other")});
  uint16_t otherPort = other.port();
  ASSERT_NE(otherPort, 0);
  const std::string otherSecret = secretHeader(otherPort);
  ASSERT_NE(otherSecret, "");
  // If both processes had the same secret, the case with the other launch's cookie below would
  // prove nothing.
  EXPECT_NE(otherSecret, secret_);

  const std::string call = R"({"name": "host.DesktopService.PreparationProgress", "args": []})";
  const std::string media = "/desktop-media/" + std::string(64, 'a');
  struct Case {
    const char* name;
    std::string headers;
    int callStatus, mediaStatus;
  };
  // The accepted row expects 404 for media because nothing is stored under that name; what counts
  // is that it is no longer 403.
  const Case cases[] = {
      {"no secret", "", 403, 403},
      {"a wrong secret", "Cookie: lumaro_shell_secret=" + std::string(64, '0') + "\r\n", 403, 403},
      {"another launch's secret", otherSecret, 403, 403},
      {"this launch's secret", secret_, 200, 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(port_);
    WireResponse called = post(client, port_, "/__shell/call", call, c.headers);
    EXPECT_EQ(called.status, c.callStatus);
    WireResponse served = client.get(media, c.headers);
    EXPECT_EQ(served.status, c.mediaStatus);
    if (c.callStatus == 403) {
      EXPECT_EQ(called.body, "missing or wrong shell secret\n");
      EXPECT_EQ(served.body, "missing or wrong shell secret\n");
    } else {
      EXPECT_EQ(jsonOf(called), json::parse(R"({"result": {"completed": 0, "total": 0}})"));
    }
  }
  // The secret is never printed: the ready line is all there is.
  shell_->signal(SIGTERM);
  // Waiting comes before the text comparisons, because wait() fetches the remaining output and
  // everything from standard error.
  EXPECT_EQ(shell_->wait(), 0);
  EXPECT_EQ(shell_->stdoutText(), "listening on http://127.0.0.1:" + std::to_string(port_) + "\n");
  EXPECT_EQ(shell_->stderrText(), "");
}

// Another user of the machine could read the launch secret from the page's document, so
// its processes' connections are closed before anything is read from them.
TEST_F(DevshellTest, ServesOnlyProcessesOfItsOwnUser) {
  struct Case {
    const char* name;
    std::optional<uid_t> user;  // the client's; the devshell's when unset
    bool served;
  };
  const Case cases[] = {
      {"another user", testing::kOtherUser, false},
      {"the devshell's user", std::nullopt, true},
  };
  // Connection: close asks the server to end the connection after its answer, so the client has a
  // clear end to what it receives.
  const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                              "\r\nConnection: close\r\n\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the case that changes users is passed over without root; the case with the devshell's
    // own user still runs.
    if (c.user && geteuid() != 0) {
      std::cout << "[ skipped  ] " << c.name << ": switching users needs root\n";
      continue;
    }
    testing::ChildClient client(AF_INET, port_, c.user, request);
    Result<size_t> received = client.finish();
    // The client has to finish without an error even when it is turned away, so that zero bytes
    // means a closed connection and not a client that failed to run.
    ASSERT_TRUE(received.ok()) << received.error();
    if (c.served) {
      EXPECT_GT(*received, 0u) << "no answer";
    } else {
      EXPECT_EQ(*received, 0u) << "another user's process got an answer";
    }
  }
}

TEST_F(DevshellTest, RefusesRequestsForOtherHosts) {
  // The second name would pass a check that compares only the beginning of the host, and the third
  // has the right address with the wrong port.
  for (const char* host : {"evil.test", "127.0.0.1.evil.test", "127.0.0.1:1"}) {
    SCOPED_TRACE(host);
    RawClient client(port_);
    client.send(std::string("GET / HTTP/1.1\r\nHost: ") + host + "\r\n\r\n");
    WireResponse answer = client.read();
    EXPECT_GE(answer.status, 400);
  }
  RawClient client(port_);
  client.send(
      "POST /__shell/call HTTP/1.1\r\nHost: evil.test\r\nContent-Type: application/json\r\n"
      "Content-Length: 57\r\n\r\n"
      R"({"name": "host.DesktopService.ReleaseResources", "args": []})");
  EXPECT_GE(client.read().status, 400);
}

TEST_F(DevshellTest, TerminationSignalsExitZeroWithOneLineOfOutput) {
  shell_->signal(SIGTERM);
  EXPECT_EQ(shell_->wait(), 0) << shell_->stderrText();
  EXPECT_EQ(shell_->stdoutText(), "listening on http://127.0.0.1:" + std::to_string(port_) + "\n");
  EXPECT_EQ(shell_->stderrText(), "");

  // Uses the same folders as the first shell, which has already ended at this point.
  Devshell interrupted(
      {"--port", "0", "--cache", cache_.file("media"), "--state", cache_.file("state")});
  // Waiting for the ready line keeps the signal from arriving in the middle of the start-up.
  ASSERT_NE(interrupted.port(), 0);
  interrupted.signal(SIGINT);
  EXPECT_EQ(interrupted.wait(), 0) << interrupted.stderrText();
}

TEST_F(DevshellTest, StartupFailuresExitOneWithADatedLine) {
  // The text part excludes newlines and a single newline must close it, so a message spread over
  // two lines does not match.
  static const std::regex dated("^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [^\n]+\n$");
  // The port is taken by the running shell.
  Devshell taken({"--port", std::to_string(port_), "--cache", cache_.file("media"), "--state",
                  cache_.file("state")});
  EXPECT_EQ(taken.wait(), 1);
  EXPECT_TRUE(std::regex_match(taken.stderrText(), dated)) << taken.stderrText();
  EXPECT_EQ(taken.stdoutText(), "");
  // The date takes 10 characters, the time 8, and each is followed by a space, which makes 20. The
  // final newline stays in, so the search in the log also requires the record to end where the
  // message does.
  std::string failure = taken.stderrText().substr(20);  // after the date and time
  EXPECT_NE(testing::readFile(cache_.file("state/host.log")).find(" startup: failed: " + failure),
            std::string::npos);

  // A folder cannot be made below a plain file, which makes the creation of the cache folder fail
  // even for root.
  testing::writeFile(cache_.file("plain-file"), "x");
  Devshell uncreatable({"--port", "0", "--cache", cache_.file("plain-file") + "/media", "--state",
                        cache_.file("state")});
  EXPECT_EQ(uncreatable.wait(), 1);
  EXPECT_TRUE(std::regex_match(uncreatable.stderrText(), dated)) << uncreatable.stderrText();
}

// A devshell whose download folder is a folder of the test.
class DevshellDiagnosticsTest : public DevshellTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir(downloads_.c_str(), 0700), 0);
    // The child takes its environment from this process at the spawn, so the variable must be set
    // before the base SetUp. It is removed afterwards so that later tests' shells do not inherit
    // it; a fatal failure in the base SetUp returns here first, so that case is covered too.
    ASSERT_EQ(::setenv("XDG_DOWNLOAD_DIR", downloads_.c_str(), 1), 0);
    DevshellTest::SetUp();
    ::unsetenv("XDG_DOWNLOAD_DIR");
  }

  json callOperation(RawClient& client, const std::string& operation, const json& args) {
    json body = {{"name", "host.DesktopService." + operation}, {"args", args}};
    return jsonOf(post(client, port_, "/__shell/call", body.dump(), secret_));
  }

  // The base class is built first, so cache_ is ready for use here. This is only the path; SetUp
  // makes the folder.
  std::string downloads_ = cache_.file("downloads");
};

// The whole support path of the loopback shell: the start-up record, a sign-in reported by
// the page, the export into the download folder, the folder's opening recorded, and the
// shutdown record last.
TEST_F(DevshellDiagnosticsTest, ExportsIntoTheDownloadFolderAndRecordsItsOpening) {
  RawClient client(port_);
  // The braced strings become a JSON array, which is the form args must have.
  EXPECT_EQ(callOperation(client, "RecordSignIn", {"refused", "账号或密码错误"}),
            json({{"result", nullptr}}));
  // If the answer holds an error instead, indexing adds a null under "result" and the next
  // assertion stops the test there.
  json exported = callOperation(client, "ExportDiagnostics", {"0.1.0"})["result"];
  ASSERT_TRUE(exported.is_object()) << exported.dump();
  std::string path = exported["path"];
  EXPECT_TRUE(path.starts_with(downloads_ + "/lumaro-diagnostics-")) << path;
  EXPECT_EQ(testing::permissionBits(path), 0600);
  // Hands the address from the export back unchanged, as the page would, so the test also shows
  // that the shell accepts the folder address it gave out.
  json open = {{"url", exported["folderUrl"]}};
  EXPECT_EQ(post(client, port_, "/__shell/open-url", open.dump(), secret_).status, 200);
  EXPECT_EQ(jsonOf(client.get("/__shell/opened")), json::array({"file://" + downloads_}));

  // The log is read only after the process has ended, because the shutdown record is written on
  // the way out.
  shell_->signal(SIGTERM);
  EXPECT_EQ(shell_->wait(), 0) << shell_->stderrText();
  std::string log = testing::readFile(cache_.file("state/host.log"));
  for (const char* record : {" startup: lumaro-devshell ", " sign-in: refused: 账号或密码错误\n",
                             " diagnostics: exported "}) {
    EXPECT_NE(log.find(record), std::string::npos) << record << " in\n" << log;
  }
  EXPECT_TRUE(log.ends_with(" shutdown: quitting\n")) << log;
  EXPECT_EQ(testing::permissionBits(cache_.file("state")), 0700);
  // Skips to the value after '=' and takes its 64 characters, leaving out the \r\n that secret_
  // ends with; otherwise the search could miss a secret written within a line.
  EXPECT_EQ(log.find(secret_.substr(secret_.find('=') + 1, 64)), std::string::npos);
}

TEST(DevshellOptions, BadCommandLinesExitTwo) {
  // The rows are no arguments, each needed option left out, a port that is not a number, one above
  // 65535, an option without its value and an unknown option.
  const std::vector<std::vector<std::string>> lines = {
      {},
      {"--port", "0"},
      {"--cache", "/tmp/x"},
      {"--port", "x", "--cache", "/tmp/x"},
      {"--port", "70000", "--cache", "/tmp/x"},
      {"--port", "0", "--cache"},
      {"--port", "0", "--cache", "/tmp/x", "--other", "1"}};
  for (const auto& args : lines) {
    Devshell shell(args);
    // Status 2 sets a bad command line apart from the start-up failures, which exit with 1. A line
    // wrongly accepted would keep the process running, and wait() would return -1 after its limit.
    EXPECT_EQ(shell.wait(), 2);
    EXPECT_NE(shell.stderrText(), "");
  }
}

}  // namespace
}  // namespace lumaro
