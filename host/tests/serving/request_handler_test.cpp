/*
 * Checks how the host answers HTTP requests: a router sends the media prefix to one handler and
 * everything else to the page handler, which serves an embedded bundle and falls back to its
 * index. Most tests build a small bundle in memory, call the handler directly with a made-up
 * request and inspect status, headers and body, so no socket is involved. Path cleaning and
 * content types are also tested alone, because the page handler's answers depend on both. The last
 * test joins a real service and the page behind one handler.
 */
#include "host_request_handler.h"
#include "page_handler.h"

#include <atomic>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "audio_cache.h"
#include "content_types.h"
#include "serving_support.h"
#include "temp_dir.h"
#include "url_path.h"

namespace lumaro {
namespace {

using testing::bodyOf;
using testing::headerOf;
using testing::makeRequest;

constexpr std::string_view kIndex = "<!doctype html><title>index</title>";
// The length is given because the data contains zero bytes; built from the bare literal, the view
// would stop at the first of them. The range test relies on the total of 16.
constexpr std::string_view kIcon{"\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16};
constexpr std::string_view kScript = "console.log('main');";
constexpr std::string_view kStyle = "body{margin:0}";

// Has files at the root, in a folder and in a nested folder, so that both "/assets" and
// "/assets/fonts" can be requested as directories. The last file has an extension without a known
// type.
EmbeddedTree bundleTree() {
  EmbeddedTree tree;
  tree.add("index.html", kIndex);
  tree.add("favicon.png", kIcon);
  tree.add("assets/index-Bx1.js", kScript);
  tree.add("assets/index-Cq2.css", kStyle);
  tree.add("assets/fonts/text.woff2", "wOF2");
  tree.add("notes.unknownext", "?");
  return tree;
}

// The tree is static and so outlives the handlers returned here, which are called after this
// function has ended.
RequestHandler pageHandler() {
  static const EmbeddedTree tree = bundleTree();
  auto handler = spaHandler(tree);
  EXPECT_TRUE(handler.ok());
  return std::move(handler).value();
}

TEST(PagePolicy, TheIndexCarriesThePolicyAndTheBundleFilesDoNot) {
  const EmbeddedTree tree = bundleTree();
  // The origin passed in has to appear beside 'self' in connect-src, so the page may connect to it
  // as well as to its own origin.
  const std::string policy = pageContentSecurityPolicy("http://127.0.0.1:8790");
  EXPECT_THAT(policy, ::testing::HasSubstr("connect-src 'self' http://127.0.0.1:8790;"));
  EXPECT_THAT(policy, ::testing::HasSubstr("default-src 'self';"));
  EXPECT_THAT(policy, ::testing::HasSubstr("media-src 'self' blob:;"));
  auto handler = spaHandler(tree, policy);
  ASSERT_TRUE(handler.ok());
  // These paths all end in the index, whether by name, as a route of the page or as a directory.
  // The policy has to come with each of them, since any may be the address the page was loaded
  // from.
  for (const char* path : {"/", "/index.html", "/rooms", "/room-entry/7", "/assets"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(headerOf((*handler)(makeRequest("GET", path)), "Content-Security-Policy"), policy);
  }
  for (const char* path : {"/favicon.png", "/assets/index-Bx1.js"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(headerOf((*handler)(makeRequest("GET", path)), "Content-Security-Policy"), "");
  }
}

struct PageCase {
  const char* path;
  std::string_view body;
  const char* contentType;
};

// GoogleTest prints the parameter of a failing case; with this it shows the path and not the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const PageCase& c) {
  return out << "\"" << c.path << "\"";
}

class PageHandlerTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageHandlerTest, ServesTheFileOrTheIndex) {
  const PageCase& c = GetParam();
  HttpResponse response = pageHandler()(makeRequest("GET", c.path));
  // The status is 200 for the fallback too: a missing file such as "/assets/missing.js" gets the
  // index as HTML and not a 404.
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(headerOf(response, "Content-Type"), c.contentType);
  EXPECT_EQ(bodyOf(response), c.body);
  EXPECT_EQ(headerOf(response, "Accept-Ranges"), "bytes");
  EXPECT_EQ(headerOf(response, "Last-Modified"), "");  // embedded files have no time
}

constexpr const char* kHtml = "text/html; charset=utf-8";

// Lookup is by exact case, so "/FAVICON.PNG" is a missing file and gives the index. Paths are
// cleaned before lookup, and ".." at the root is dropped: "/../favicon.png" finds the icon, while
// the path to "etc/passwd" names nothing in the bundle.
INSTANTIATE_TEST_SUITE_P(
    Bundle, PageHandlerTest,
    ::testing::Values(
        // The page's own routes, directories and missing files all load the index.
        PageCase{"/", kIndex, kHtml}, PageCase{"/index.html", kIndex, kHtml},
        PageCase{"/rooms", kIndex, kHtml}, PageCase{"/room-entry/7", kIndex, kHtml},
        PageCase{"/assets", kIndex, kHtml}, PageCase{"/assets/", kIndex, kHtml},
        PageCase{"/assets/fonts", kIndex, kHtml}, PageCase{"/assets/missing.js", kIndex, kHtml},
        PageCase{"/index.html/", kIndex, kHtml}, PageCase{"", kIndex, kHtml},
        PageCase{"/FAVICON.PNG", kIndex, kHtml},
        // Files of the bundle, with the content type of their extension.
        PageCase{"/favicon.png", kIcon, "image/png"},
        PageCase{"/assets/index-Bx1.js", kScript, "text/javascript; charset=utf-8"},
        PageCase{"/assets/index-Cq2.css", kStyle, "text/css; charset=utf-8"},
        PageCase{"/assets/fonts/text.woff2", "wOF2", "font/woff2"},
        PageCase{"/notes.unknownext", "?", "application/octet-stream"},
        // Lexical cleaning: repeated slashes, ".", "..", a trailing slash.
        PageCase{"//assets//index-Bx1.js", kScript, "text/javascript; charset=utf-8"},
        PageCase{"/assets/./fonts/../index-Cq2.css", kStyle, "text/css; charset=utf-8"},
        PageCase{"/favicon.png/", kIcon, "image/png"},
        // ".." never climbs out of the bundle.
        PageCase{"/../favicon.png", kIcon, "image/png"},
        PageCase{"/../../../../etc/passwd", kIndex, kHtml},
        PageCase{"/assets/../../index.html", kIndex, kHtml}));

TEST(PageHandler, HonoursByteRangesOnFilesAndOnTheIndex) {
  RequestHandler handler = pageHandler();
  // Both ends of a range are inclusive, so 0-3 is four bytes, and the total after the slash is the
  // size of the whole file.
  HttpResponse icon = handler(makeRequest("GET", "/favicon.png", {{"Range", "bytes=0-3"}}));
  EXPECT_EQ(icon.status, 206);
  EXPECT_EQ(headerOf(icon, "Content-Range"), "bytes 0-3/16");
  EXPECT_EQ(headerOf(icon, "Content-Type"), "image/png");
  EXPECT_EQ(bodyOf(icon), "\x89PNG");

  // A suffix range counts from the end: the last 8 bytes of the index are "</title>". The range
  // applies to the fallback as it does to a file requested by name.
  HttpResponse index = handler(makeRequest("GET", "/rooms", {{"Range", "bytes=-8"}}));
  EXPECT_EQ(index.status, 206);
  EXPECT_EQ(headerOf(index, "Content-Type"), kHtml);
  EXPECT_EQ(bodyOf(index), "</title>");

  HttpResponse beyond =
      handler(makeRequest("GET", "/assets/index-Bx1.js", {{"Range", "bytes=500-"}}));
  EXPECT_EQ(beyond.status, 416);
  EXPECT_EQ(headerOf(beyond, "Content-Range"), "bytes */" + std::to_string(kScript.size()));

  // Two ranges give a multipart body in which each part states its own type and position. The
  // style has 14 bytes, so "-2" becomes 12-13, which is "0}".
  HttpResponse parts =
      handler(makeRequest("GET", "/assets/index-Cq2.css", {{"Range", "bytes=0-3,-2"}}));
  EXPECT_EQ(parts.status, 206);
  EXPECT_THAT(headerOf(parts, "Content-Type"), ::testing::StartsWith("multipart/byteranges"));
  EXPECT_THAT(bodyOf(parts), ::testing::HasSubstr("Content-Type: text/css; charset=utf-8\r\n"
                                                  "Content-Range: bytes 12-13/14\r\n\r\n0}"));
}

TEST(PageHandler, RequiresAnIndex) {
  EmbeddedTree tree;
  tree.add("favicon.png", kIcon);
  // An index in a subfolder does not count; it has to be at the root, or the fallback would have
  // nothing to serve.
  tree.add("assets/index.html", kIndex);
  auto handler = spaHandler(tree);
  ASSERT_FALSE(handler.ok());
  EXPECT_EQ(handler.error(), "page bundle has no index.html");
}

// One handler is shared by 8 threads making 200 requests each. The threads capture it and the
// counter by reference, so they have to be joined before either goes out of scope.
TEST(PageHandler, ServesFromManyThreadsAtOnce) {
  RequestHandler handler = pageHandler();
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The thread number is captured by value, because the loop changes it while the thread runs.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Alternates between a file and the fallback, shifted by the thread number, so threads
        // running in step ask for different bodies and a mix-up between requests would show.
        bool icon = (i + t) % 2 == 0;
        HttpResponse response = handler(makeRequest("GET", icon ? "/favicon.png" : "/rooms"));
        if (bodyOf(response) != (icon ? kIcon : kIndex)) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(CleanPath, MatchesLexicalCleaning) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The result starts with a slash even for an empty or relative input and has no trailing slash
  // except for the root itself. Only the exact segments "." and ".." are special; "..b", "c.." and
  // "..." are ordinary names.
  for (const Case& c : {Case{"", "/"}, Case{"/", "/"}, Case{"//", "/"}, Case{"/a/b/", "/a/b"},
                        Case{"/a//b", "/a/b"}, Case{"/./a/./b/.", "/a/b"}, Case{"/a/../b", "/b"},
                        Case{"/a/b/../../..", "/"}, Case{"/../a", "/a"}, Case{"a/b", "/a/b"},
                        Case{"/a/..b/c..", "/a/..b/c.."}, Case{"/.../a", "/.../a"}}) {
    EXPECT_EQ(cleanPath(c.in), c.out) << c.in;
  }
}

TEST(ContentTypes, FollowTheExtensionIgnoringCase) {
  struct Case {
    const char* name;
    const char* type;
  };
  // Only a dot in the last segment counts, so "dir.js/file" has no extension. "trailing." has an
  // empty one and gets the same general type as a name without a dot.
  for (const Case& c :
       {Case{"index.html", "text/html; charset=utf-8"},
        Case{"assets/app-1.MJS", "text/javascript; charset=utf-8"}, Case{"logo.PNG", "image/png"},
        Case{"a.svg", "image/svg+xml"}, Case{"site.webmanifest", "application/manifest+json"},
        Case{"x.json", "application/json"}, Case{"x.wasm", "application/wasm"},
        Case{"README", "application/octet-stream"}, Case{"dir.js/file", "application/octet-stream"},
        Case{"trailing.", "application/octet-stream"}}) {
    EXPECT_EQ(contentTypeForName(c.name), c.type) << c.name;
  }
}

TEST(Routing, SendsOnlyTheExactMediaPrefixToTheMediaSide) {
  std::vector<std::string> seen;
  std::vector<std::string> policies;  // Cross-Origin-Resource-Policy of each answer
  RequestHandler route = routeHostRequest(
      [&](const HttpRequest& r) {
        seen.push_back("media " + r.path);
        return HttpResponse::text(404, "media");
      },
      [&](const HttpRequest& r) {
        seen.push_back("page " + r.path);
        return HttpResponse::text(200, "page");
      });
  // The prefix needs its exact case, its closing slash and its place at the very start. The near
  // misses each break one of these and go to the page.
  for (const char* path :
       {"/desktop-media/", "/desktop-media/0a1b", "/desktop-media//x", "/desktop-media",
        "/Desktop-Media/0a1b", "/DESKTOP-MEDIA/", "/desktop-mediax/", "/desktop_media/",
        "/x/desktop-media/", "desktop-media/abc", ""}) {
    policies.push_back(headerOf(route(makeRequest("GET", path)), "Cross-Origin-Resource-Policy"));
  }
  EXPECT_THAT(seen,
              ::testing::ElementsAre("media /desktop-media/", "media /desktop-media/0a1b",
                                     "media /desktop-media//x", "page /desktop-media",
                                     "page /Desktop-Media/0a1b", "page /DESKTOP-MEDIA/",
                                     "page /desktop-mediax/", "page /desktop_media/",
                                     "page /x/desktop-media/", "page desktop-media/abc", "page "));
  EXPECT_THAT(policies, ::testing::ElementsAre("same-origin", "same-origin", "same-origin", "", "",
                                               "", "", "", "", "", ""));
}

TEST(HostRequestHandler, JoinsTheServiceAndThePage) {
  testing::TempDir dir;
  auto service = newDesktopService(dir.file("media"), "http://127.0.0.1:9");
  ASSERT_TRUE(service.ok()) << service.error();
  // The handler is declared after the service and the directory, so it is destroyed before them
  // and does not outlive what it was built from.
  RequestHandler handler = hostRequestHandler(**service, pageHandler());

  HttpResponse media = handler(makeRequest("GET", "/desktop-media/"));
  EXPECT_EQ(media.status, 404);
  // The plain body shows that the media side answered; had the request reached the page, the index
  // would have come back with status 200.
  EXPECT_EQ(bodyOf(media), "404 page not found\n");

  // Nothing has been published, so a name of 64 characters under the prefix is not found, and the
  // request does not fall back to the index.
  HttpResponse unpublished = handler(makeRequest("GET", "/desktop-media/" + std::string(64, 'a')));
  EXPECT_EQ(unpublished.status, 404);

  // Without the closing slash the path belongs to the page, where it is an unknown route and so
  // loads the index.
  HttpResponse page = handler(makeRequest("GET", "/desktop-media"));
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(headerOf(page, "Content-Type"), kHtml);
  EXPECT_EQ(bodyOf(page), kIndex);

  HttpResponse otherCase = handler(makeRequest("GET", "/Desktop-Media/x"));
  EXPECT_EQ(bodyOf(otherCase), kIndex);
}

}  // namespace
}  // namespace lumaro
