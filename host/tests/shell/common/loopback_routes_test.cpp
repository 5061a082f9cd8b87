// The loopback shell's request handling in-process, without sockets: its reserved paths, the
// calling endpoints and the launch secret the page's document hands out and every bound call,
// open request and media request must carry.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>

#include "host_log.h"
#include "host_request_handler.h"
#include "launch_secret.h"
#include "loopback_routes.h"
#include "runtime_module.h"
#include "serving_support.h"
#include "shell.h"
#include "temp_dir.h"

namespace lumaro::shell {
namespace {

using nlohmann::json;
using testing::bodyOf;
using testing::headerOf;
using testing::makeRequest;

constexpr const char* kHtml = "text/html; charset=utf-8";

class LoopbackRoutesTest : public ::testing::Test {
 protected:
  LoopbackRoutesTest() {
    auto bound = std::make_shared<BoundService>();
    // Echo gives back its arguments, so a test can see that they arrive and return unchanged,
    // special characters included.
    bound->add("host.T.Echo", [](const json& args) -> Result<json> { return args; });
    bound->add("host.T.Refuse", [](const json&) -> Result<json> { return makeError("refused"); });
    bound->add("host.T.BadBytes",
               [](const json&) -> Result<json> { return makeError("cannot open /tmp/\xff"); });
    // Lets a test tell a call that was refused before the service from one that ran.
    bound->add("host.T.Count", [this](const json&) -> Result<json> { return json(++counted_); });
    opened_ = std::make_shared<OpenedUrls>();
    calls_ = std::make_shared<CallPool>(bound);
    auto secret = LaunchSecret::generate();
    // A constructor cannot use the ASSERT macros, because they return from the function with a
    // value-less return.
    EXPECT_TRUE(secret.ok()) << secret.error();
    routes_ = loopbackShellHandler(
        calls_,
        [this](const HttpRequest& request) {
          // Noted before the answer is chosen, so each request that gets past the reserved paths
          // leaves a trace, media requests included.
          assetPaths_.push_back(request.path);
          if (request.path == "/") return HttpResponse::bytes(200, kHtml, "index");
          return HttpResponse::text(200, "asset " + request.path);
        },
        isMediaPath, opened_, std::move(secret).value());
    // As a browser does: the page's document first, whose cookie then goes with every request.
    std::string setCookie = headerOf(handler_(makeRequest("GET", "/")), "Set-Cookie");
    cookie_ = setCookie.substr(0, setCookie.find(';'));
    // Fetching the cookie recorded "/", so the list is emptied to let the tests count from zero.
    assetPaths_.clear();
  }

  HttpResponse get(const std::string& path) {
    return handler_(makeRequest("GET", path, {{"Cookie", cookie_}}));
  }

  HttpResponse post(const std::string& path, const std::string& body, HeaderList extra = {}) {
    HttpRequest request = makeRequest("POST", path, {{"Host", "127.0.0.1:4000"}});
    request.headers.emplace_back("Content-Type", "application/json");
    request.headers.emplace_back("Cookie", cookie_);
    // Goes through setHeader instead of being appended, because the case with a text/plain body
    // needs its Content-Type to take the place of the default one.
    for (auto& header : extra) setHeader(request.headers, header.first, header.second);
    request.body = body;
    return handler_(request);
  }

  static json jsonBody(const HttpResponse& response) {
    return json::parse(bodyOf(response), nullptr, false);
  }

  // Runs the routes and waits for their answer, which a call gets from the pool's thread.
  HttpResponse handler_(const HttpRequest& request) {
    // The promise is shared because the callback may run on another thread and be copied on its
    // way there, which a promise by itself does not allow.
    auto answer = std::make_shared<std::promise<HttpResponse>>();
    routes_(request, [answer](HttpResponse response) { answer->set_value(std::move(response)); });
    auto future = answer->get_future();
    // An answer that does not come within 10 seconds is reported as a failure here.
    EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return future.get();
  }

  // Atomic because the pool's thread raises it while the test's thread reads it. It is declared
  // before calls_ and routes_, so it is destroyed after both.
  std::atomic<int> counted_{0};  // runs of host.T.Count
  std::shared_ptr<CallPool> calls_;
  DeferredHandler routes_;
  std::string cookie_;  // "name=value" of the launch secret
  // Shared with the routes, so a test can look at the list directly without a request.
  std::shared_ptr<OpenedUrls> opened_;
  std::vector<std::string> assetPaths_;
};

TEST_F(LoopbackRoutesTest, ServesTheRuntimeModuleAndPassesOtherPathsToTheHost) {
  // Sent without the cookie: the module can be loaded without the secret.
  HttpResponse module = handler_(makeRequest("GET", kRuntimeModulePath));
  EXPECT_EQ(module.status, 200);
  EXPECT_EQ(headerOf(module, "Content-Type"), kRuntimeModuleType);
  EXPECT_EQ(bodyOf(module), loopbackRuntimeModule());
  EXPECT_NE(bodyOf(module).find("export async function call("), std::string::npos);
  EXPECT_NE(bodyOf(module).find("export async function openUrl("), std::string::npos);

  // The last two paths look like reserved ones but are not: one lacks the slash after the prefix,
  // the other differs in case. Both must reach the host.
  for (const char* path :
       {"/", "/rooms/3", "/desktop-media/x", "/__shellx", "/__SHELL/runtime.js"}) {
    HttpResponse answer = get(path);
    EXPECT_EQ(bodyOf(answer),
              path == std::string("/") ? "index" : std::string("asset ") + path + "\n");
  }
  EXPECT_EQ(assetPaths_.size(), 5u);

  HttpResponse unknown = handler_(makeRequest("GET", "/__shell/other"));
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(bodyOf(unknown), "404 page not found\n");
  // Still five, so an unknown path under the reserved prefix is answered by the routes themselves
  // and is not handed to the host.
  EXPECT_EQ(assetPaths_.size(), 5u);
}

TEST_F(LoopbackRoutesTest, CallAnswersResultOrError) {
  // The expected result is the args array itself, with the nested object and the non-ASCII letter
  // intact.
  HttpResponse ok = post(kCallPath, R"({"name": "host.T.Echo", "args": [1, {"a": "ü"}]})");
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(headerOf(ok, "Content-Type"), "application/json");
  EXPECT_EQ(jsonBody(ok), json::parse(R"({"result": [1, {"a": "ü"}]})"));

  HttpResponse refused = post(kCallPath, R"({"name": "host.T.Refuse", "args": []})");
  EXPECT_EQ(refused.status, 500);
  EXPECT_EQ(jsonBody(refused), json({{"error", "refused"}}));

  // A message that is not UTF-8 still reaches the page, its stray byte replaced.
  HttpResponse badBytes = post(kCallPath, R"({"name": "host.T.BadBytes"})");
  EXPECT_EQ(badBytes.status, 500);
  // The byte 0xFF cannot occur in UTF-8, so it comes back as U+FFFD, whose UTF-8 form is EF BF BD.
  // This request also leaves out args, which is accepted.
  EXPECT_EQ(jsonBody(badBytes), json({{"error", "cannot open /tmp/\xEF\xBF\xBD"}}));

  HttpResponse malformed = post(kCallPath, R"({"name": "host.T.Echo", "args": 5})");
  EXPECT_EQ(malformed.status, 400);
  EXPECT_EQ(jsonBody(malformed), json({{"error", "invalid call request: args must be an array"}}));
}

TEST_F(LoopbackRoutesTest, CallingEndpointsRefuseOtherPagesAndMethods) {
  struct Case {
    const char* name;
    HeaderList headers;
    int status;
  };
  // A missing Origin is accepted, but one that is present must match the Host, port included. The
  // content type must be JSON, with or without a charset; a plain HTML form cannot send that type.
  const Case cases[] = {
      {"same origin", {{"Origin", "http://127.0.0.1:4000"}}, 200},
      {"no origin", {}, 200},
      {"foreign origin", {{"Origin", "http://evil.test"}}, 403},
      {"other port", {{"Origin", "http://127.0.0.1:4001"}}, 403},
      {"form post", {{"Content-Type", "text/plain"}}, 403},
      {"json with charset", {{"Content-Type", "application/json; charset=utf-8"}}, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(post(kCallPath, R"({"name": "host.T.Echo", "args": []})", c.headers).status,
              c.status);
    EXPECT_EQ(post(kOpenUrlPath, R"({"url": "https://example.test/"})", c.headers).status,
              c.status);
  }

  for (const char* path : {kCallPath, kOpenUrlPath}) {
    // No cookie is sent, yet the answer is 405 and not 403, so the method is judged before the
    // secret.
    HttpResponse answer = handler_(makeRequest("GET", path));
    EXPECT_EQ(answer.status, 405) << path;
    EXPECT_EQ(headerOf(answer, "Allow"), "POST");
  }
  EXPECT_EQ(handler_(makeRequest("POST", kRuntimeModulePath)).status, 405);
  EXPECT_EQ(handler_(makeRequest("DELETE", kOpenedPath)).status, 405);
}

TEST_F(LoopbackRoutesTest, OpenUrlIsRecordedNotOpened) {
  EXPECT_EQ(jsonBody(handler_(makeRequest("GET", kOpenedPath))), json::array());

  EXPECT_EQ(post(kOpenUrlPath, R"({"url": "https://example.test/a"})").status, 200);
  HttpResponse refused = post(kOpenUrlPath, R"({"url": "file:///etc/passwd"})");
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(jsonBody(refused), json({{"error", "only folders can be opened"}}));
  // Valid JSON without the "url" key is refused and leaves no entry either.
  EXPECT_EQ(post(kOpenUrlPath, R"({"href": "https://example.test/b"})").status, 400);
  EXPECT_EQ(post(kOpenUrlPath, R"({"url": "http://127.0.0.1:8790/b"})").status, 200);
  // Accepted because /tmp is a folder, whereas the refused file address above leads to a file.
  EXPECT_EQ(post(kOpenUrlPath, R"({"url": "file:///tmp"})").status, 200);

  // The accepted addresses stand in the order they were sent, with the two refused ones left out.
  EXPECT_EQ(jsonBody(handler_(makeRequest("GET", kOpenedPath))),
            json::array({"https://example.test/a", "http://127.0.0.1:8790/b", "file:///tmp"}));
}

TEST_F(LoopbackRoutesTest, RefusalsAreWrittenToTheHostLogAsOneRecordEachWithoutTheSecret) {
  testing::TempDir state;
  auto log = HostLog::open(state.path());
  ASSERT_TRUE(log) << log.error();
  // The routes write to whichever log is installed, so it is put in place before the requests and
  // taken out again before the test ends.
  installHostLog(*log);
  post(kCallPath, R"({"name": "host.T.Echo", "args": []})");  // accepted: no record
  // The newline in the Origin would start a second, invented record if it were written as it came.
  // The expected text below has a space in its place, so it remains one record.
  post(kCallPath, R"({"name": "host.T.Echo", "args": []})",
       {{"Origin", "http://evil.test\n2026-01-01 00:00:00.000 +0000 startup: forged"}});
  post(kOpenUrlPath, R"({"url": "https://example.test/"})", {{"Content-Type", "text/plain"}});
  handler_(makeRequest("GET", "/desktop-media/x", {{"Cookie", cookie_ + "0"}}));
  installHostLog(nullptr);
  (*log)->flush();

  std::string text = testing::readFile(state.file("host.log"));
  std::vector<std::string> records;
  std::istringstream lines(text);
  // Drops the time stamp: 10 characters of date, 12 of time with milliseconds and 5 of zone
  // offset, each followed by a space, make 30.
  for (std::string line; std::getline(lines, line);) records.push_back(line.substr(30));
  EXPECT_EQ(records, (std::vector<std::string>{
                         "bridge: loopback shell refused POST /__shell/call from origin "
                         "http://evil.test 2026-01-01 00:00:00.000 +0000 startup: forged: "
                         "cross-origin call refused",
                         "bridge: loopback shell refused POST /__shell/open-url from origin "
                         "(none): content type must be application/json",
                         "bridge: loopback shell refused GET /desktop-media/x from origin (none): "
                         "missing or wrong shell secret",
                     }));
  // One refused request carried the real secret with a digit added, so a log that copied cookies
  // would be caught here.
  EXPECT_EQ(text.find(cookie_.substr(cookie_.find('=') + 1)), std::string::npos);
}

TEST_F(LoopbackRoutesTest, ThePageDocumentHandsOutTheLaunchSecret) {
  HttpResponse index = handler_(makeRequest("GET", "/"));
  EXPECT_TRUE(std::regex_match(
      headerOf(index, "Set-Cookie"),
      std::regex("lumaro_shell_secret=[0-9a-f]{64}; HttpOnly; SameSite=Strict; Path=/")));
  // A second fetch gives the same value as the one in the constructor, so the secret stays the
  // same for the whole launch and a reload does not shut out an open page.
  EXPECT_EQ(headerOf(index, "Set-Cookie").substr(0, cookie_.size()), cookie_);
  for (const char* path : {"/assets/a.js", kRuntimeModulePath, "/desktop-media/x"}) {
    EXPECT_EQ(headerOf(get(path), "Set-Cookie"), "") << path;
  }
  // Every launch has a secret of its own.
  auto other = LaunchSecret::generate();
  ASSERT_TRUE(other.ok());
  EXPECT_NE(other->setCookie().substr(0, cookie_.size()), cookie_);
}

TEST_F(LoopbackRoutesTest, CallsOpenRequestsAndMediaWithoutTheLaunchSecretAreRefused) {
  const std::string value = cookie_.substr(cookie_.find('=') + 1);
  std::string otherDigit = value;
  // Swaps the last digit for a different one that is still valid hexadecimal: '0' becomes '1' and
  // anything else becomes '0'. The length is unchanged, so only a full comparison can tell the two
  // apart.
  otherDigit.back() = otherDigit.back() == '0' ? '1' : '0';
  struct Case {
    const char* name;
    HeaderList headers;
    bool accepted;
  };
  // The refused rows include values one character longer and one shorter, which a comparison by
  // prefix could let through. The accepted rows cover stray spaces, neighbouring cookies and a
  // second header with its name in lower case.
  const Case cases[] = {
      {"no cookie", {}, false},
      {"other cookies only", {{"Cookie", "theme=dark; lang=zh"}}, false},
      {"a wrong secret",
       {{"Cookie", std::string(kSecretCookie) + "=" + std::string(64, 'a')}},
       false},
      {"one digit off", {{"Cookie", std::string(kSecretCookie) + "=" + otherDigit}}, false},
      {"the secret and more", {{"Cookie", cookie_ + "0"}}, false},
      {"the secret cut short", {{"Cookie", cookie_.substr(0, cookie_.size() - 1)}}, false},
      {"the secret under another name", {{"Cookie", "other=" + value}}, false},
      {"the secret", {{"Cookie", cookie_}}, true},
      {"among other cookies", {{"Cookie", "theme=dark;" + cookie_ + " ; lang=zh"}}, true},
      {"in a second Cookie header", {{"Cookie", "theme=dark"}, {"cookie", cookie_}}, true},
  };
  // Built here and not with get() or post(), because those add the valid cookie and the rows
  // without one would then test nothing.
  auto request = [](std::string method, std::string path, const HeaderList& headers,
                    std::string body) {
    HttpRequest made = makeRequest(std::move(method), std::move(path), headers);
    made.headers.emplace_back("Content-Type", "application/json");
    made.body = std::move(body);
    return made;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The records keep growing from row to row, so each row compares against the values from just
    // before its own requests.
    const int counted = counted_;
    const size_t assets = assetPaths_.size();
    const size_t opened = opened_->list().size();
    // The elements of a braced list are evaluated from left to right and handler_() waits for each
    // answer, so all three requests are finished before the counts are compared.
    const HttpResponse answers[] = {
        handler_(request("POST", kCallPath, c.headers, R"({"name": "host.T.Count"})")),
        handler_(request("POST", kOpenUrlPath, c.headers, R"({"url": "https://example.test/"})")),
        handler_(request("GET", "/desktop-media/" + std::string(64, 'b'), c.headers, "")),
    };
    for (const HttpResponse& answer : answers) {
      if (c.accepted) {
        // The media request gets 200 as well, since the fixture's host handler answers whatever
        // path reaches it.
        EXPECT_EQ(answer.status, 200);
        continue;
      }
      EXPECT_EQ(answer.status, 403);
      EXPECT_EQ(headerOf(answer, "Content-Type"), "text/plain; charset=utf-8");
      EXPECT_EQ(bodyOf(answer), "missing or wrong shell secret\n");
    }
    // Refused, nothing reached the service, the opened list or the media route.
    EXPECT_EQ(counted_ - counted, c.accepted ? 1 : 0);
    EXPECT_EQ(opened_->list().size() - opened, c.accepted ? 1u : 0u);
    EXPECT_EQ(assetPaths_.size() - assets, c.accepted ? 1u : 0u);
  }
}

}  // namespace
}  // namespace lumaro::shell
