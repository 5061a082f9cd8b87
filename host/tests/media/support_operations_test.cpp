/*
 * Drives the support operations through the bound service, as the page would call them, and checks
 * what reaches the log file, the exported archive and the returned errors. The fixture opens a
 * real log in a temporary folder, installs it and binds the operations with a download folder of
 * its own; tests then call operations by name and read the log back. Reading flushes first and
 * strips the time stamps, so whole logs can be compared as lists. The last two tests need no
 * service: they check the choice of the export folder and the encoding of file URLs.
 */
#include "support_operations.h"

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "audio_cache.h"
#include "bound_service_fixture.h"
#include "diagnostics_archive.h"
#include "fake_package.h"
#include "host_log.h"

namespace lumaro {
namespace {

using nlohmann::json;
using testing::kContentHash;

// A token as the service hands it out; it must never reach the log.
const std::string kToken = "sess-7f3a9c2e41d84b6fa0e5c9d1b2a37e48";

// Splits a log into records without their stamps. A line that lacks a stamp is kept and marked
// instead of dropped, so a message whose line break got into the file shows up as an extra
// "<unstamped>" record and fails the comparison.
std::vector<std::string> recordsOf(const std::string& text) {
  static const std::regex kStamped(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [+-]\d{4} (.*)$)");
  std::vector<std::string> records;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    records.push_back(std::regex_match(line, match, kStamped) ? std::string(match[1])
                                                              : "<unstamped> " + line);
  }
  return records;
}

// Formats a moment as the session records show it, in the local time zone of the machine running
// the test, so the expected texts hold in any zone. The result takes 8 characters and a
// terminator, which fit the 16-byte buffer.
std::string localClock(std::time_t seconds) {
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

// Shared ground for the tests that go through the service. The log stays installed for the length
// of one test, and the operations hold a callback into the fixture, so they must not be called
// once it is gone.
class SupportOperationsTest : public testing::BoundServiceFixture {
 protected:
  void SetUp() override {
    BoundServiceFixture::SetUp();
    // A failed ASSERT in the base SetUp only returns from that function. Without this check the
    // setup would go on with a service that may not be bound.
    if (HasFatalFailure()) return;
    auto opened = HostLog::open(dir.file("state/lumaro"));
    ASSERT_TRUE(opened) << opened.error();
    log = *opened;
    installHostLog(log);
    std::filesystem::create_directory(downloads);
    // The folder is supplied by a callback, so the tests export into the temporary directory and
    // not into the home of whoever runs them.
    bindSupportOperations(bound, SupportSettings{"9.8.7", "Test", [this]() -> Result<std::string> {
                                                   return downloads;
                                                 }});
  }
  // Takes the log out again, so code running after this test does not write to a log in its
  // temporary folder.
  void TearDown() override { installHostLog(nullptr); }

  // Returns everything logged since the test began, not just what is new since the last call. The
  // flush comes first so that records still waiting to be written are in the file when it is read.
  std::vector<std::string> records() {
    log->flush();
    return recordsOf(testing::readFile(dir.file("state/lumaro/host.log")));
  }

  // For calls that should succeed. A failure is reported with the operation's name and yields a
  // null value, so the test goes on; calls expected to fail use run() directly.
  json call(const std::string& name, json args) {
    auto result = run(name, args);
    EXPECT_TRUE(result) << name << ": " << result.error();
    return result ? *result : json();
  }

  std::shared_ptr<HostLog> log;
  // Initialised from the base class's directory, which is already constructed at this point. SetUp
  // creates the folder itself.
  std::string downloads = dir.file("downloads");
};

TEST_F(SupportOperationsTest, SignInsAndSessionEntriesBecomeOneRecordEach) {
  std::time_t at = 1767225600;  // any moment; the record shows it in local time
  // Braces make a JSON object when each element is a pair starting with a string, and an array
  // otherwise. So {"success", ""} is an argument list while the at/kind/text pairs form an object;
  // json::array states the list of entries outright.
  struct Case {
    std::string name;
    json args;
    std::vector<std::string> expected;
  } cases[] = {
      {kSignIn, {"success", ""}, {"sign-in: success"}},
      {kSignIn,
       {"refused", "账号或密码错误\n2026-01-01 00:00:00.000 +0000 sign-in: success"},
       {"sign-in: refused: 账号或密码错误 2026-01-01 00:00:00.000 +0000 sign-in: success"}},
      {kSignIn, {"unreachable", "Failed to fetch"}, {"sign-in: unreachable: Failed to fetch"}},
      {kAppend,
       {42, json::array({{{"at", at * 1000.0}, {"kind", "voice"}, {"text", "已提交：开门\r\n"}},
                         {{"at", at * 1000 + 999}, {"kind", "control\n"}, {"text", "开始"}}})},
       {"session 42: " + localClock(at) + " voice: 已提交：开门  ",
        "session 42: " + localClock(at) + " control : 开始"}},
      {kAppend, {42, json::array()}, {}},
  };
  // One log serves the whole table, so the expected records pile up in call order. Line breaks
  // become spaces one character at a time: "\r\n" leaves two spaces and "control\n" leaves one
  // before the colon. The two entries are 999 ms apart but show the same second, so the fraction
  // is dropped and not rounded.
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    EXPECT_TRUE(call(c.name, c.args).is_null()) << c.args.dump();
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
  }
  EXPECT_EQ(records(), expected);
}

TEST_F(SupportOperationsTest, MalformedReportsAreRefusedAndWriteNothing) {
  // A valid entry. The list of 201 copies is therefore refused for its length alone, and the list
  // that pairs it with "line" for the second element alone.
  json entry = {{"at", 1000}, {"kind", "notice"}, {"text", "x"}};
  struct Case {
    std::string name;
    json args;
    std::string error;
  } cases[] = {
      {kSignIn, {"success"}, "RecordSignIn expects 2 arguments, got 1"},
      {kSignIn, {"hacked", "x"}, "unknown sign-in outcome"},
      {kSignIn, {"success", 5}, "second argument of RecordSignIn (message) must be a string"},
      {kAppend,
       {"42", json::array()},
       "first argument of AppendSessionLog (sessionId) must be a 64-bit integer"},
      {kAppend, {42, "text"}, "second argument of AppendSessionLog (entries) must be a list"},
      {kAppend, {42, json(std::vector<json>(201, entry))}, "too many session log entries"},
      {kAppend, {42, json::array({entry, "line"})}, "session log entries must be objects"},
      {kAppend,
       {42, json::array({{{"at", 1000}, {"kind", "notice"}}})},
       "session log entries need at, kind and text"},
      {kAppend,
       {42, json::array({{{"at", -1}, {"kind", "notice"}, {"text", "x"}}})},
       "session log entries need at, kind and text"},
      {kAppend,
       {42, json::array({{{"at", "now"}, {"kind", "notice"}, {"text", "x"}}})},
       "session log entries need at, kind and text"},
      {kAppend,
       {42, json::array({{{"at", 1000}, {"kind", 3}, {"text", "x"}}})},
       "session log entries need at, kind and text"},
      {kExport, json::array(), "ExportDiagnostics expects 1 argument, got 0"},
  };
  for (const Case& c : cases) {
    auto result = run(c.name, c.args);
    ASSERT_FALSE(result) << c.args.dump();
    EXPECT_EQ(result.error(), c.error) << c.args.dump();
  }
  // The log stays empty even for the list whose first entry is valid, so a list has to be checked
  // to its end before its first record is written.
  EXPECT_EQ(records(), std::vector<std::string>{});
}

TEST_F(SupportOperationsTest, LongSessionEntriesAreCutToTheirBound) {
  call(kAppend,
       {7, json::array({{{"at", 0}, {"kind", "notice"}, {"text", std::string(5000, 'z')}}})});
  auto lines = records();
  ASSERT_EQ(lines.size(), 1u);
  // The 40 bytes leave room for what surrounds the text: "session 7: ", the clock with its space
  // and "notice: " take 28 bytes, and the ellipsis takes 3 in UTF-8.
  EXPECT_LE(lines[0].size(), kMaxSessionLogTextBytes + 40);
  EXPECT_TRUE(lines[0].ends_with("zzz…"));
}

// "session 9 ready in 0.0 s: …" without the time, which varies.
std::string withoutTime(const std::string& record) {
  // The unit goes with the number, so "failed after 0.0 s at 0/0 assets" becomes "failed after T
  // at 0/0 assets". Records without such a time pass through unchanged.
  return std::regex_replace(record, std::regex(R"((ready in|failed after) \d+\.\d s)"), "$1 T");
}

TEST_F(SupportOperationsTest, PreparationsAreRecordedWithAssetsBytesAndErrors) {
  auto sound = testing::makeAsset(testing::patternBytes(3000, 1), "audio/wav");
  auto image = testing::makeAsset(testing::patternBytes(2048, 2), "image/png");
  // The sound belongs to both documents but counts once: 3000 + 2048 = 5048 bytes, or 4.9 KiB in 2
  // assets. Counted twice it would be 8048 bytes, or 7.9 KiB.
  testing::servePackage(remote, 9, {{"d1", {sound, image}}, {"d2", {sound}}});
  call(kPrepare, {9, kContentHash, kToken});
  call(kPrepare, {9, kContentHash, kToken});  // everything from the cache now
  // The runtime request itself fails here, before the assets are known, which is why the record
  // says 0/0 assets.
  remote.route(testing::runtimePath(4), testing::FakeReply{.status = 503});
  EXPECT_FALSE(run(kPrepare, {4, kContentHash, kToken}));

  std::vector<std::string> got;
  for (const std::string& record : records()) got.push_back(withoutTime(record));
  std::string started = "preparation: session 9 started, package " + kContentHash;
  std::vector<std::string> expected = {
      started,
      "preparation: session 9 ready in T: 2 assets, 4.9 KiB verified, 4.9 KiB downloaded",
      started,
      "preparation: session 9 ready in T: 2 assets, 4.9 KiB verified, 0 B downloaded",
      "preparation: session 4 started, package " + kContentHash,
      "preparation: session 4 failed after T at 0/0 assets, 0 B downloaded: online resource "
      "request failed: HTTP 503",
  };
  EXPECT_EQ(got, expected);
}

// Every file of the archive, unpacked by the system's tar.
std::map<std::string, std::string> unpack(const std::string& archive, const std::string& into) {
  // tar's -C option needs a folder that exists.
  std::filesystem::create_directories(into);
  std::string command = "tar -xzf '" + archive + "' -C '" + into + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(into)) {
    if (!entry.is_regular_file()) continue;
    // Keys are relative to the unpacking folder, so they begin with the archive's own top folder,
    // as in "<stem>/host.log".
    files[std::filesystem::relative(entry.path(), into).string()] =
        testing::readFile(entry.path().string());
  }
  return files;
}

TEST_F(SupportOperationsTest, TheArchiveHoldsLogVersionsAndMachineButNeverTheToken) {
  auto sound = testing::makeAsset(testing::patternBytes(1000, 3), "audio/wav");
  testing::servePackage(remote, 9, {{"d", {sound}}});
  call(kSignIn, {"success", ""});
  call(kPrepare, {9, kContentHash, kToken});
  // The refusal carries the token in its body. An error text that quoted the reply would bring the
  // token into the log, and the scan at the end would find it.
  remote.route(testing::runtimePath(5), testing::FakeReply{.status = 401, .body = kToken});
  EXPECT_FALSE(run(kPrepare, {5, kContentHash, kToken}));
  call(kAppend, {9, json::array({{{"at", 0}, {"kind", "voice"}, {"text", "已提交：开门"}}})});

  json exported = call(kExport, {"0.1.0-page"});
  std::string path = exported.value("path", "");
  ASSERT_TRUE(path.starts_with(downloads + "/lumaro-diagnostics-")) << path;
  EXPECT_TRUE(path.ends_with(".tar.gz"));
  // Only the owner may read or write the archive, since it holds the log of a user's sessions.
  EXPECT_EQ(testing::permissionBits(path), 0600);
  EXPECT_EQ(exported.value("folderUrl", ""), fileUrl(downloads));

  auto files = unpack(path, dir.file("unpacked"));
  std::string stem = std::filesystem::path(path).filename().string();
  // Drops the 7 characters of ".tar.gz"; what remains is the name of the folder inside the
  // archive.
  stem = stem.substr(0, stem.size() - 7);
  // These checks stop the test when a file is missing. The lookups with [] below would otherwise
  // insert an empty text and hide the real cause.
  ASSERT_EQ(files.count(stem + "/host.log"), 1u);
  ASSERT_EQ(files.count(stem + "/about.txt"), 1u);
  ASSERT_EQ(files.count(stem + "/machine.txt"), 1u);
  const std::string& hostLogText = files[stem + "/host.log"];
  for (const char* expected : {"sign-in: success", "preparation: session 9 ready",
                               "preparation: session 5 failed", "session 9: ", "已提交：开门"}) {
    EXPECT_NE(hostLogText.find(expected), std::string::npos) << expected;
  }
  const std::string& about = files[stem + "/about.txt"];
  for (const char* expected : {"program: 9.8.7\n", "build: Test\n", "page: 0.1.0-page\n"}) {
    EXPECT_NE(about.find(expected), std::string::npos) << expected;
  }
  for (const char* expected : {"kernel: Linux ", "processors: ", "memory: "}) {
    EXPECT_NE(files[stem + "/machine.txt"].find(expected), std::string::npos) << expected;
  }
  for (const auto& [name, content] : files) {
    EXPECT_EQ(content.find(kToken), std::string::npos) << "token in " << name;
  }

  // The second export follows at once, so a name that rested on a coarse time stamp alone could
  // collide with the first.
  json again = call(kExport, {"0.1.0-page"});
  EXPECT_NE(again.value("path", ""), path) << "a second export never replaces the first";
}

TEST_F(SupportOperationsTest, AnExportThatCannotWriteReportsTheFolder) {
  // The callback still names the folder, so the export gets as far as creating the archive, and
  // the error has to carry the full path that failed.
  std::filesystem::remove_all(downloads);
  auto result = run(kExport, {"0.1.0"});
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("create " + downloads + "/lumaro-diagnostics-"))
      << result.error();
  EXPECT_TRUE(result.error().ends_with(": no such file or directory")) << result.error();
}

TEST(DiagnosticsFolder, TheDownloadFolderWhenItExistsElseHome) {
  testing::TempDir dir;
  std::string home = dir.file("home");
  std::filesystem::create_directories(home + "/下载");
  std::filesystem::create_directories(home + "/.config");
  std::filesystem::create_directories(dir.file("elsewhere/config"));
  std::filesystem::create_directories(dir.file("dl"));
  // This is the file found when no configuration home is given. The one written below names a
  // folder that does not exist, which tells a missing folder apart from a missing file.
  testing::writeFile(home + "/.config/user-dirs.dirs",
                     "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/桌面\"\n"
                     "XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n");
  testing::writeFile(dir.file("elsewhere/config/user-dirs.dirs"),
                     "XDG_DOWNLOAD_DIR=\"$HOME/Missing\"\n");
  // Empty texts stand for unset variables.
  struct Case {
    // A download variable that is set wins over the file: "relative/dl" leads to the home folder
    // even though the file names an existing one. "$HOME" is expanded in the variable just as it
    // is in the file.
    std::string configHome;
    std::string downloadDir;
    std::string expected;
  } cases[] = {
      {"", "", home + "/下载"},
      {"", dir.file("dl"), dir.file("dl")},
      {"", "relative/dl", home},
      {"", "$HOME/下载", home + "/下载"},
      {dir.file("elsewhere/config"), "", home},  // names a folder that is missing
      {dir.file("nothing"), "", home},           // no user-dirs.dirs
  };
  // The pointer refers to the string's own buffer, so the argument has to outlive the call; here
  // it is a field of the case being run.
  auto orNull = [](const std::string& text) { return text.empty() ? nullptr : text.c_str(); };
  for (const Case& c : cases) {
    auto folder = diagnosticsFolder(home.c_str(), orNull(c.configHome), orNull(c.downloadDir));
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(*folder, c.expected) << c.configHome << " " << c.downloadDir;
  }
  // Home is the last resort, so without one, or with one that does not exist, there is no folder
  // to give and the result is an error.
  EXPECT_FALSE(diagnosticsFolder(nullptr, nullptr, nullptr));
  EXPECT_FALSE(diagnosticsFolder(dir.file("no-home").c_str(), nullptr, nullptr));
}

// Slashes stay as separators while other bytes outside the plain set are escaped one by one, so a
// Chinese character of three UTF-8 bytes becomes three escapes. A bare "#" or "?" would start a
// fragment or a query and cut the path short.
TEST(FileUrl, EncodesEachSegment) {
  EXPECT_EQ(fileUrl("/home/主持/下载"), "file:///home/%E4%B8%BB%E6%8C%81/%E4%B8%8B%E8%BD%BD");
  EXPECT_EQ(fileUrl("/a b/c#d?e"), "file:///a%20b/c%23d%3Fe");
  EXPECT_EQ(fileUrl("/"), "file:///");
}

}  // namespace
}  // namespace lumaro
