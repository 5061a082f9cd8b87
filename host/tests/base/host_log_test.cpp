/*
 * Checks how log text is made harmless, where the log folder lies, and how HostLog writes, rotates
 * and protects its files. The file tests work in a temporary folder: they write records, flush,
 * read the files back and compare each line without its time stamp. The last test goes through the
 * process-wide hostLog() instead of a log object.
 */
#include "host_log.h"

#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace lumaro {
namespace {

using testing::permissionBits;
using testing::readFile;
using testing::TempDir;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The text of a record after its time stamp ("<date> <time> <zone> ").
std::string recordText(const std::string& line) {
  // The whole line has to match. One without a stamp comes back as a marker text, so the caller's
  // comparison fails and shows the line.
  static const std::regex kStamped(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [+-]\d{4} (.*)$)");
  std::smatch match;
  if (!std::regex_match(line, match, kStamped)) return "<no time stamp: " + line + ">";
  return match[1];
}

TEST(LogSafeText, NothingInATextCanStartARecordOfItsOwn) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  // Each control character becomes one space, so "\r\n" leaves two, while a C1 control, two bytes
  // in UTF-8, leaves one. C2 A0 shares its first byte with the C1 controls but is kept. The
  // explicit length 5 is needed because the text holds a NUL.
  const Case cases[] = {
      {"plain text", "prepared 12 assets", "prepared 12 assets"},
      {"chinese", "登录失败：密码错误", "登录失败：密码错误"},
      {"line feed", "a\nb", "a b"},
      {"carriage return", "a\r\nb", "a  b"},
      {"forged record", "x\n2026-01-01 00:00:00.000 +0000 startup: fake",
       "x 2026-01-01 00:00:00.000 +0000 startup: fake"},
      {"tab and nul", std::string("a\tb\0c", 5), "a b c"},
      {"terminal escape", "\x1b[31mred", " [31mred"},
      {"delete", "a\x7f", "a "},
      {"next line (C1)", "a\xC2\x85z", "a z"},
      {"other C1 control", "a\xC2\x9Bz", "a z"},
      {"no-break space kept", "a\xC2\xA0z", "a\xC2\xA0z"},
      {"line separator", "a\u2028b\u2029c", "a b c"},
      {"invalid utf-8", "a\xFFz", "a\xEF\xBF\xBDz"},
  };
  for (const Case& c : cases) EXPECT_EQ(logSafeText(c.input), c.expected) << c.name;
}

TEST(LogSafeText, LongTextIsCutAtACharacterBoundaryAndMarked) {
  struct Case {
    std::string input;
    size_t limit;
    std::string expected;
  };
  // Limits count bytes, and the mark itself takes 3. With limit 10, eleven letters keep 7 (7 + 3 =
  // 10). Chinese text has the same 7 bytes to fill, which hold two whole characters, giving 6 + 3
  // = 9.
  const Case cases[] = {
      {"abcdefghij", 10, "abcdefghij"},  // exactly the limit: kept whole
      {"abcdefghijk", 10, "abcdefg…"},   // over: cut so that the mark fits
      {"准备游戏资源", 10, "准备…"},     // 3-byte characters never split
      {"准备游戏资源", 12, "准备游…"},   //
      {"a\n\n\n\n\n\n\n\nbcd", 10, "a      …"},
  };
  for (const Case& c : cases) {
    std::string cut = logSafeText(c.input, c.limit);
    EXPECT_EQ(cut, c.expected) << c.input << " / " << c.limit;
    EXPECT_LE(cut.size(), c.limit);
  }
}

TEST(HostLogFolder, StateHomeWhenAbsoluteElseUnderHome) {
  struct Case {
    const char* stateHome;
    const char* home;
    const char* expected;  // nullptr: an error
  };
  // An empty or relative state home counts as unset and falls back to the home folder. That one
  // must be absolute too, or there is no folder at all.
  const Case cases[] = {
      {"/s", "/h", "/s/lumaro"},
      {nullptr, "/h", "/h/.local/state/lumaro"},
      {"", "/h", "/h/.local/state/lumaro"},
      {"relative/state", "/h", "/h/.local/state/lumaro"},
      {nullptr, nullptr, nullptr},
      {"", "relative", nullptr},
  };
  for (const Case& c : cases) {
    auto folder = hostLogFolder(c.stateHome, c.home);
    if (c.expected == nullptr) {
      EXPECT_FALSE(folder) << (c.home ? c.home : "(no home)");
    } else {
      ASSERT_TRUE(folder) << folder.error();
      EXPECT_EQ(*folder, c.expected);
    }
  }
}

TEST(HostLog, EachWriteIsOneDatedRecord) {
  TempDir dir;
  auto log = HostLog::open(dir.file("state/lumaro"));
  ASSERT_TRUE(log) << log.error();
  (*log)->write("startup", "lumaro 0.1.0");
  (*log)->write("sign-in", "refused: 密码错误\n2026-01-01 00:00:00.000 +0000 shutdown: forged");
  (*log)->flush();
  auto lines = linesOf(readFile(dir.file("state/lumaro/host.log")));
  // The second message holds a line feed, yet must not add a third line.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(recordText(lines[0]), "startup: lumaro 0.1.0");
  EXPECT_EQ(recordText(lines[1]),
            "sign-in: refused: 密码错误 2026-01-01 00:00:00.000 +0000 shutdown: forged");
}

TEST(HostLog, FolderIsPrivateAndFilesOwnerOnlyWhateverTheUmaskAndEarlierModes) {
  TempDir dir;
  std::string folder = dir.file("lumaro");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  testing::writeFile(folder + "/host.log", "an older record\n");
  ASSERT_EQ(::chmod((folder + "/host.log").c_str(), 0644), 0);
  // With no umask, files get exactly the mode the log asks for, so a loose request would show. The
  // umask belongs to the whole process and is put back after the log is closed.
  mode_t before = ::umask(0);
  {
    // A record here takes 52 bytes (30 of stamp, 21 of text, a line feed), so two never fit in 64.
    // Six records therefore rotate through all three files.
    auto log = HostLog::open(folder, HostLogLimits{64, 2});
    ASSERT_TRUE(log) << log.error();
    for (int i = 0; i < 6; ++i) (*log)->write("test", "record number " + std::to_string(i));
    (*log)->flush();
  }
  ::umask(before);
  // The folder existed with 0755, so opening the log has to tighten it, not just create it with
  // the right mode.
  EXPECT_EQ(permissionBits(folder), 0700);
  for (const char* name : {"host.log", "host.log.1", "host.log.2"}) {
    EXPECT_EQ(permissionBits(folder + "/" + name), 0600) << name;
  }
}

// Records 0..count-1, each about 100 bytes, into a log of 1000-byte files with two rotated.
std::vector<std::pair<std::string, std::string>> writeNumbered(const std::string& folder,
                                                               int count) {
  auto log = HostLog::open(folder, HostLogLimits{1000, 2});
  EXPECT_TRUE(log) << log.error();
  // ASSERT_TRUE cannot be used in a function that returns a value, so a failed open ends here with
  // an empty list, which the caller's size check catches.
  if (!log) return {};
  for (int i = 0; i < count; ++i) {
    (*log)->write("test", "record " + std::to_string(i) + " " + std::string(60, 'x'));
    if (i % 7 == 0) (*log)->flush();  // batches of several sizes
  }
  // The last flush follows record 196 (28 * 7), so contents() has to include 197 to 199 without
  // another one.
  return (*log)->contents();
}

TEST(HostLog, RotatesIntoABoundedSetKeepingTheNewestRecordsInOrder) {
  TempDir dir;
  auto files = writeNumbered(dir.path(), 200);
  // Files come oldest first, which lets the loop below read the numbers in rising order across
  // file borders.
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].first, dir.file("host.log.2"));
  EXPECT_EQ(files[2].first, dir.file("host.log"));
  EXPECT_FALSE(std::filesystem::exists(dir.file("host.log.3")));
  std::vector<int> numbers;
  for (const auto& [path, text] : files) {
    EXPECT_LE(text.size(), 1000u) << path;
    for (const std::string& line : linesOf(text)) {
      std::string record = recordText(line);
      ASSERT_TRUE(record.starts_with("test: record ")) << record;
      // "test: record " is 13 characters long; stoi stops at the space after the number.
      numbers.push_back(std::stoi(record.substr(13)));
    }
  }
  // Only whole files are dropped: what is kept is the newest records, none missing between.
  ASSERT_GT(numbers.size(), 15u);
  // Late records take 108 bytes, so nine fit in a file (972 bytes). Two full files and a started
  // one hold at least 19 records.
  EXPECT_EQ(numbers.back(), 199);
  for (size_t i = 1; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], numbers[i - 1] + 1);
}

TEST(HostLog, FolderRemovedWhileRunningIsMadeAgain) {
  TempDir dir;
  std::string folder = dir.file("lumaro");
  auto log = HostLog::open(folder);
  ASSERT_TRUE(log) << log.error();
  (*log)->write("test", "before");
  (*log)->flush();
  // A log that kept writing to its already open file would lose "after", since that file no longer
  // has a name in any folder.
  std::filesystem::remove_all(folder);
  (*log)->write("test", "after");
  (*log)->flush();
  auto lines = linesOf(readFile(folder + "/host.log"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(recordText(lines[0]), "test: after");
  EXPECT_EQ(permissionBits(folder), 0700);
  EXPECT_EQ(permissionBits(folder + "/host.log"), 0600);
}

TEST(HostLog, RecordsFromManyThreadsStayWhole) {
  TempDir dir;
  auto log = HostLog::open(dir.path());
  ASSERT_TRUE(log) << log.error();
  constexpr int kThreads = 8, kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        (*log)->write("thread", std::to_string(t) + ":" + std::to_string(i) + std::string(40, 'y'));
      }
    });
  }
  // Every write has to be over before the flush, or the count below could miss records.
  for (auto& thread : threads) thread.join();
  (*log)->flush();
  auto lines = linesOf(readFile(dir.file("host.log")));
  // All 1600 records, about 134 KB, are expected in host.log alone, so the default limits must not
  // rotate before that size.
  ASSERT_EQ(lines.size(), size_t{kThreads * kEach});
  std::vector<int> next(kThreads, 0);
  for (const std::string& line : lines) {
    std::string record = recordText(line);
    ASSERT_TRUE(record.starts_with("thread: ") && record.ends_with(std::string(40, 'y'))) << line;
    int t = std::stoi(record.substr(8));
    // The search starts at 8 to pass the colon of "thread: ". In "thread: 3:17yyy" it finds the
    // one at 9, giving t = 3 and i = 17.
    int i = std::stoi(record.substr(record.find(':', 8) + 1));
    EXPECT_EQ(i, next[t]++) << "records of one thread keep their order";
  }
}

TEST(HostLog, TheInstalledLogReceivesWhatTheHostWrites) {
  TempDir dir;
  hostLog("test", "before any log: goes nowhere");
  auto log = HostLog::open(dir.path());
  ASSERT_TRUE(log) << log.error();
  installHostLog(*log);
  hostLog("test", "installed");
  // Detaches the log, so later hostLog() calls, in this test or another, no longer reach it. The
  // flush below goes through the test's own pointer.
  installHostLog(nullptr);
  hostLog("test", "after");
  (*log)->flush();
  auto lines = linesOf(readFile(dir.file("host.log")));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(recordText(lines[0]), "test: installed");
}

}  // namespace
}  // namespace lumaro
