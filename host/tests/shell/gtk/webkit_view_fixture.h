// The fixture of the web view tests: one real web view on the app scheme for the whole suite,
// with the host's request handler and bound service plus a few routes and operations of the
// test, driven by evaluating JavaScript in the page. Runs under Xvfb (with_display.sh).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "startup.h"

namespace lumaro::shell {

// The index checks autoplay from its own script at load, where no user gesture exists (a
// script the test evaluates may count as one).
inline constexpr const char* kIndex = R"html(<!doctype html><html><head><meta charset="utf-8">
<title>fixture index</title></head><body><div id="root">索引</div>
<script src="/autoplay.js"></script></body></html>)html";
inline constexpr const char* kDigits = "0123456789abcdef";
inline constexpr const char* kFixtureFailure = "fixture operation failed";
// A file served from its descriptor, larger than any single read of the body stream.
inline constexpr int64_t kLargeFileSize = 3 * 1024 * 1024 + 17;

// Byte i of the large file.
inline char largeFileByte(int64_t i) { return static_cast<char>('a' + (i * 7 + i / 4096) % 26); }

// Runs the default main context until `done` or the limit.
bool iterateUntil(const std::function<bool()>& done, std::chrono::seconds limit);

// A fetch in the page, answered as {status, type, text, headers...}.
std::string fetchScript(const std::string& path, const std::string& init = "{}");

class WebViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

  // Runs the body of an async function in the page; the body returns a JSON-able value.
  static nlohmann::json evaluate(const std::string& body);
  static const char* currentUri();

  static inline HostCore* core_ = nullptr;
  // The addresses the shell handed to the browser, oldest first.
  static inline std::vector<std::string>* opened_ = nullptr;
};

}  // namespace lumaro::shell
