// The shell's plain rules: where navigations may go, the call envelope and the start-up
// helpers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "app_origin.h"
#include "bound_call.h"
#include "serving_support.h"
#include "shell.h"
#include "startup.h"
#include "temp_dir.h"

namespace lumaro::shell {
namespace {

using nlohmann::json;
using testing::bodyOf;
using testing::makeRequest;

TEST(AppOrigin, ClassifiesNavigations) {
  struct Case {
    const char* url;
    NavigationVerdict verdict;
  };
  const Case cases[] = {
      {"lumaro://localhost/", NavigationVerdict::Stay},
      {"lumaro://localhost", NavigationVerdict::Stay},
      {"LUMARO://LocalHost/rooms/7?x=1#top", NavigationVerdict::Stay},
      {"lumaro://localhost.evil.test/", NavigationVerdict::Refuse},
      {"lumaro://localhost:8080/", NavigationVerdict::Refuse},
      {"lumaro://user@localhost/", NavigationVerdict::Refuse},
      {"lumaro://other/", NavigationVerdict::Refuse},
      {"lumaro:/localhost/", NavigationVerdict::Refuse},
      {"http://example.test", NavigationVerdict::OpenExternally},
      {"HTTPS://example.test/a?b#c", NavigationVerdict::OpenExternally},
      {"http://127.0.0.1:8790/x", NavigationVerdict::OpenExternally},
      {"http://", NavigationVerdict::Refuse},
      {"http:///path", NavigationVerdict::Refuse},
      {"https://user@/x", NavigationVerdict::Refuse},
      {"https:example.test", NavigationVerdict::Refuse},
      {"file:///etc/passwd", NavigationVerdict::Refuse},
      {"javascript:alert(1)", NavigationVerdict::Refuse},
      {"data:text/html,<p>", NavigationVerdict::Refuse},
      {"about:blank", NavigationVerdict::Refuse},
      {"ftp://example.test/", NavigationVerdict::Refuse},
      {"/relative", NavigationVerdict::Refuse},
      {"", NavigationVerdict::Refuse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classifyNavigation(c.url), c.verdict) << c.url;
  }
  EXPECT_EQ(appUrl("/"), "lumaro://localhost/");
  EXPECT_EQ(appUrl("rooms"), "lumaro://localhost/rooms");
}

// This check is narrower than classifyNavigation: the app's own address stays in the view there
// but is refused here. A plain space is refused as well as a newline.
TEST(AppOrigin, ExternalUrlsMustBeWebAddressesWithoutControlCharacters) {
  EXPECT_TRUE(checkExternalUrl("https://example.test/download?id=1").ok());
  const char* refused[] = {"mailto:someone@example.test", "file:///tmp/x",
                           "lumaro://localhost/",         "https://example.test/a b",
                           "https://example.test/\n",     ""};
  for (const char* url : refused) {
    Status checked = checkExternalUrl(url);
    EXPECT_FALSE(checked.ok()) << url;
  }
  EXPECT_EQ(checkExternalUrl("ftp://example.test/").error(),
            "only http and https addresses can be opened");
}

// Percent-escapes are decoded before the folder is looked up, so %20 followed by 2 names a folder
// ending in a space and 2. A decoded %00 would end a C path early and leave the temporary folder
// itself, which exists, so it has to be refused.
TEST(AppOrigin, OpenableUrlsAreWebAddressesOrExistingFolders) {
  testing::TempDir dir;
  testing::writeFile(dir.file("archive.tar.gz"), "x");
  // The table names this folder twice: escaped it is accepted, but written raw, with its space and
  // non-ASCII letters, it is an invalid address although it exists.
  ASSERT_EQ(::mkdir(dir.file("下载 2").c_str(), 0700), 0);
  struct Case {
    std::string url;
    std::string error;  // empty: accepted
  } cases[] = {
      {"https://example.test/a", ""},
      {"file://" + dir.path(), ""},
      {"file://" + dir.path() + "/%E4%B8%8B%E8%BD%BD%202", ""},
      {"file://" + dir.path() + "/archive.tar.gz", "only folders can be opened"},
      {"file://" + dir.path() + "/missing", "only folders can be opened"},
      {"file://" + dir.path() + "/%00", "only folders can be opened"},
      {"file://" + dir.path() + "/%zz", "only folders can be opened"},
      {"file://localhost/tmp", "only folders can be opened"},
      {"file://" + dir.path() + "/下载 2", "invalid address"},
      {"ftp://example.test/", "only http and https addresses can be opened"},
  };
  for (const Case& c : cases) {
    Status checked = checkOpenableUrl(c.url);
    EXPECT_EQ(checked ? "" : checked.error(), c.error) << c.url;
  }
}

// A missing args means an empty list, but one that is present and not an array, null included, is
// an error. The name must be a non-empty string. Text that is not a JSON object gets the general
// message.
TEST(CallEnvelope, ParsesRequests) {
  struct Case {
    const char* text;
    const char* error;  // nullptr: valid
    json args;
  };
  // Nesting: the whole message may be kMaxMessageDepth levels deep (the envelope is one).
  auto nested = [](int levels) {
    // The arrays sit inside the envelope object, so the message is levels + 1 deep.
    return R"({"name": "host.A.B", "args": )" + std::string(levels, '[') +
           std::string(levels, ']') + "}";
  };
  // Exactly at the limit: kMaxMessageDepth - 1 arrays plus the envelope. One more array, below,
  // must already fail.
  const std::string deepest = nested(kMaxMessageDepth - 1);
  const std::string tooDeep = nested(kMaxMessageDepth);
  // Deep enough to overflow the stack of any recursive step (200 KB).
  const std::string hostile = nested(100000);
  // The same depth built from objects, since a limit that counted only arrays would let these
  // through.
  const std::string hostileObjects = R"({"name": "host.A.B", "args": [)" + [] {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += R"({"a":)";
    return text + "1" + std::string(100000, '}');
  }() + "]}";
  // The value expected for deepest. It starts as one level and the loop adds kMaxMessageDepth - 2
  // more: a limit of 4 would give [[[]]], three levels. Plain braces around a single value could
  // be read as a copy of it, not a new array, hence json::array.
  json deepestArgs = json::array();
  for (int i = 1; i < kMaxMessageDepth - 1; ++i) deepestArgs = json::array({deepestArgs});
  const Case cases[] = {
      {R"({"name": "host.A.B", "args": [1, "x"]})", nullptr, json::array({1, "x"})},
      {deepest.c_str(), nullptr, deepestArgs},
      {tooDeep.c_str(), "invalid call request"},
      {hostile.c_str(), "invalid call request"},
      {hostileObjects.c_str(), "invalid call request"},
      {R"({"name": "host.A.B"})", nullptr, json::array()},
      {R"({"name": "host.A.B", "args": {"a": 1}})", "invalid call request: args must be an array"},
      {R"({"name": "host.A.B", "args": null})", "invalid call request: args must be an array"},
      {R"({"name": 7, "args": []})", "invalid call request: missing operation name"},
      {R"({"name": "", "args": []})", "invalid call request: missing operation name"},
      {R"({"args": []})", "invalid call request: missing operation name"},
      {R"(["host.A.B", []])", "invalid call request"},
      {"{not json", "invalid call request"},
      {"", "invalid call request"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text).substr(0, 80));
    Result<CallRequest> parsed = parseCallRequest(c.text);
    if (c.error == nullptr) {
      ASSERT_TRUE(parsed.ok()) << parsed.error();
      EXPECT_EQ(parsed->name, "host.A.B");
      EXPECT_EQ(parsed->args, c.args);
    } else {
      ASSERT_FALSE(parsed.ok());
      EXPECT_EQ(parsed.error(), c.error);
    }
  }
}

// Failures are told apart: an error the operation returns reaches the caller word for word, a JSON
// access that throws becomes "invalid arguments", and a std::runtime_error becomes "internal
// error", so its text (boom) is not passed on.
TEST(CallEnvelope, RunsOperationsAndNeverLetsAnExceptionOut) {
  BoundService service;
  // at throws when the element is missing and get<int> when it is not a number, so both bad Sum
  // cases below fail by exception, without a check here.
  service.add("host.T.Sum", [](const json& args) -> Result<json> {
    return json(args.at(0).get<int>() + args.at(1).get<int>());
  });
  service.add("host.T.Refuse", [](const json&) -> Result<json> { return makeError("refused"); });
  service.add("host.T.Throw",
              [](const json&) -> Result<json> { throw std::runtime_error("boom"); });

  struct Case {
    const char* name;
    json args;
    bool failed;
    json payload;
  };
  const Case cases[] = {
      {"host.T.Sum", json::array({2, 3}), false, json{{"result", 5}}},
      {"host.T.Refuse", json::array(), true, json{{"error", "refused"}}},
      // A type error inside the operation (a string where it reads a number).
      {"host.T.Sum", json::array({"2", 3}), true, json{{"error", "invalid arguments"}}},
      {"host.T.Sum", json::array({2}), true, json{{"error", "invalid arguments"}}},
      {"host.T.Throw", json::array(), true, json{{"error", "internal error"}}},
      {"host.T.Missing", json::array(), true,
       json{{"error", "unknown bound operation host.T.Missing"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args.dump());
    CallReply reply = runCall(service, CallRequest{c.name, c.args});
    EXPECT_EQ(reply.failed, c.failed);
    EXPECT_EQ(reply.payload, c.payload);
  }
}

// A trailing slash on the base is not doubled. A null and an empty base are both errors; joining
// to an empty one would give a folder at the file system's root.
TEST(Startup, MediaCacheFolderIsBelowTheUserCacheDirectory) {
  EXPECT_EQ(*mediaCacheFolder("/home/ana/.cache"), "/home/ana/.cache/com.lumaro.hostdesk/media");
  EXPECT_EQ(*mediaCacheFolder("/home/ana/.cache/"), "/home/ana/.cache/com.lumaro.hostdesk/media");
  EXPECT_EQ(mediaCacheFolder(nullptr).error(), "no user cache directory");
  EXPECT_EQ(mediaCacheFolder("").error(), "no user cache directory");
}

TEST(Startup, DatedLineUsesLocalTime) {
  const char* saved = std::getenv("TZ");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  std::string previous = saved != nullptr ? saved : "";
  // These zone names invert the sign: Etc/GMT-8 is eight hours ahead of UTC. The zone is
  // process-wide, so the checks use EXPECT, which lets the restoring code run even when they fail.
  setenv("TZ", "Etc/GMT-8", 1);
  tzset();
  // 2024-03-04 23:08:09 UTC is 2024-03-05 07:08:09 in UTC+8.
  std::time_t when = 1709593689;
  EXPECT_EQ(datedLine(when, "cannot start"), "2024/03/05 07:08:09 cannot start");
  EXPECT_EQ(datedLine(when, "two\nlines"), "2024/03/05 07:08:09 two lines");
  // A TZ that was unset has to be unset again: an empty one would mean UTC, not the system's zone.
  if (saved != nullptr) {
    setenv("TZ", previous.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(Startup, StartHostBuildsTheServiceAndFailsOnAMissingIndex) {
  testing::TempDir dir;
  EmbeddedTree page;
  page.add("index.html", "<title>t</title>");
  auto core = startHost(dir.file("cache/media"), page);
  ASSERT_TRUE(core.ok()) << core.error();
  struct stat info {};
  EXPECT_EQ(stat(dir.file("cache/media").c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  BoundService bound = core->bound;
  EXPECT_TRUE(bound.has("host.DesktopService.PrepareResources"));
  EXPECT_TRUE(bound.has("host.DesktopService.PreparationProgress"));
  EXPECT_TRUE(bound.has("host.DesktopService.ReleaseResources"));
  // /rooms is not in the tree and gets the index page, while an unknown name under /desktop-media/
  // gets 404 and not that page.
  EXPECT_EQ(bodyOf(core->requestHandler(makeRequest("GET", "/rooms"))), "<title>t</title>");
  EXPECT_EQ(
      core->requestHandler(makeRequest("GET", "/desktop-media/" + std::string(64, 'b'))).status,
      404);

  // A tree without index.html fails the start. So does a regular file where a parent of the cache
  // folder is needed.
  EmbeddedTree empty;
  EXPECT_FALSE(startHost(dir.file("other/media"), empty).ok());
  testing::writeFile(dir.file("file"), "x");
  EXPECT_FALSE(startHost(dir.file("file/media"), page).ok());
}

}  // namespace
}  // namespace lumaro::shell
