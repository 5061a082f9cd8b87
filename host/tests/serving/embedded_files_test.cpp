/*
 * Compares folders embedded in the program with the same folders on disk, and checks how the
 * embedded files are looked up and served. One tree is compared name by name and byte by byte,
 * then queried for files and directories. The fallback tree goes through the page handler instead,
 * so its page and icon are checked as a client would receive them.
 */
#include "embedded_files.h"

#include <filesystem>
#include <map>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "page_handler.h"
#include "serving_support.h"
#include "temp_dir.h"

namespace lumaro {

// Generated at build time from host/tests/serving/serving_tree and host/page-fallback.
const EmbeddedTree& servingFixtureTree();
const EmbeddedTree& servingFallbackTree();

namespace {

namespace fs = std::filesystem;

// Maps each regular file below the root to its content. Directories get no entry of their own, so
// the result has the same shape as the embedded tree's file list.
std::map<std::string, std::string> filesOnDisk(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      // Names are relative to the root and use forward slashes on every platform, as the embedded
      // names do.
      files[entry.path().lexically_relative(root).generic_string()] =
          testing::readFile(entry.path().string());
    }
  }
  return files;
}

TEST(EmbeddedTree, CarriesEveryFileOfTheFolderByteForByte) {
  std::map<std::string, std::string> expected = filesOnDisk(SERVING_TREE_DIR);
  // The fixture has the awkward cases: every byte value, quotes, backslashes, "??" sequences,
  // NUL followed by digits, an empty file, and nested folders.
  ASSERT_TRUE(expected.count("all-bytes.bin"));
  ASSERT_TRUE(expected.count("empty.txt"));
  ASSERT_TRUE(expected.count("assets/deep/er/long.txt"));

  std::map<std::string, std::string> embedded;
  for (const auto& [name, file] : servingFixtureTree().files()) {
    embedded[name] = std::string(file.data);
  }
  // Comparing whole maps catches missing files, extra files and changed bytes at once. The copies
  // must keep NUL bytes, or all-bytes.bin would differ.
  EXPECT_EQ(embedded, expected);
}

TEST(EmbeddedTree, FindsFilesAndKnowsDirectories) {
  const EmbeddedTree& tree = servingFixtureTree();
  ASSERT_NE(tree.find("assets/tricky.js"), nullptr);
  // A lookup matches only a file's full relative name, so a directory or a leading slash finds
  // nothing.
  EXPECT_EQ(tree.find("assets"), nullptr);
  EXPECT_EQ(tree.find("/index.html"), nullptr);
  EXPECT_TRUE(tree.isDirectory("assets"));
  EXPECT_TRUE(tree.isDirectory("assets/deep"));
  EXPECT_TRUE(tree.isDirectory(""));
  // "asset" is a prefix of "assets" but not a whole path segment, so a plain prefix comparison
  // would wrongly accept it.
  EXPECT_FALSE(tree.isDirectory("asset"));
  EXPECT_FALSE(tree.isDirectory("assets/tricky.js"));
  EXPECT_FALSE(tree.isDirectory("assets/deep/er/long.txt"));
}

TEST(FallbackPage, IsAServablePageWithASquareIcon) {
  auto handler = spaHandler(servingFallbackTree());
  ASSERT_TRUE(handler.ok()) << handler.error();
  // No file has this name, so the handler falls back to the index.
  HttpResponse index = (*handler)(testing::makeRequest("GET", "/rooms"));
  EXPECT_EQ(testing::headerOf(index, "Content-Type"), "text/html; charset=utf-8");
  EXPECT_THAT(testing::bodyOf(index), ::testing::HasSubstr("<title>Lumaro AI 主持端</title>"));

  HttpResponse icon = (*handler)(testing::makeRequest("GET", "/favicon.png"));
  EXPECT_EQ(testing::headerOf(icon, "Content-Type"), "image/png");
  std::string png = testing::bodyOf(icon);
  // The reads below reach byte 23: 8 bytes of signature, 4 of chunk length, 4 of chunk type, then
  // 4 each for width and height.
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  // The casts stop bytes from 0x80 upwards being sign-extended where char is signed. For 512 the
  // four bytes are 0, 0, 2, 0, and 2 << 8 gives 512.
  auto bigEndian = [&](size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) |
           (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  EXPECT_EQ(bigEndian(16), 512u);  // width
  EXPECT_EQ(bigEndian(20), 512u);  // height
  EXPECT_EQ(png, testing::readFile(std::string(SERVING_FALLBACK_DIR) + "/favicon.png"));
}

}  // namespace
}  // namespace lumaro
