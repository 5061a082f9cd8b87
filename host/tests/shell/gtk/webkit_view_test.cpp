// The real web view on the app scheme, with the host's request handler and bound service:
// serving, the page runtime module, the navigation lock and the permission table, checked
// by evaluating JavaScript in the page. Runs under Xvfb (with_display.sh).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>

#include "app_origin.h"
#include "byte_ranges.h"
#include "startup.h"
#include "temp_dir.h"
#include "web_context.h"

namespace lumaro::shell {
namespace {

using nlohmann::json;

// The index checks autoplay from its own script at load, where no user gesture exists (a
// script the test evaluates may count as one).
constexpr const char* kIndex = R"html(<!doctype html><html><head><meta charset="utf-8">
<title>fixture index</title></head><body><div id="root">索引</div>
<script src="/autoplay.js"></script></body></html>)html";
// Runs from a file of the page: the page's policy allows no inline script.
constexpr const char* kAutoplayScript = R"js(
window.autoplayCheck = (async () => {
  const context = new AudioContext();
  await new Promise((resolve) => setTimeout(resolve, 300));
  const samples = 1600;
  const wav = new DataView(new ArrayBuffer(44 + samples * 2));
  const text = (at, value) => [...value].forEach((c, i) => wav.setUint8(at + i, c.charCodeAt(0)));
  text(0, 'RIFF'); wav.setUint32(4, 36 + samples * 2, true); text(8, 'WAVEfmt ');
  wav.setUint32(16, 16, true); wav.setUint16(20, 1, true); wav.setUint16(22, 1, true);
  wav.setUint32(24, 8000, true); wav.setUint32(28, 16000, true); wav.setUint16(32, 2, true);
  wav.setUint16(34, 16, true); text(36, 'data'); wav.setUint32(40, samples * 2, true);
  const audio = new Audio(URL.createObjectURL(new Blob([wav.buffer], { type: 'audio/wav' })));
  let play;
  try { await audio.play(); play = 'played'; } catch (error) { play = error.name; }
  return { context: context.state, play };
})();
)js";
// Each of the 16 characters is the hex digit of its own offset, so a range answer shows where it
// was cut: bytes 2-5 read "2345".
constexpr const char* kDigits = "0123456789abcdef";
// FailingCallsRejectWithTheHostMessage expects this exact text in the page's error.
constexpr const char* kFixtureFailure = "fixture operation failed";
// A file served from its descriptor, larger than any single read of the body stream.
constexpr int64_t kLargeFileSize = 3 * 1024 * 1024 + 17;

// Byte i of the large file.
char largeFileByte(int64_t i) { return static_cast<char>('a' + (i * 7 + i / 4096) % 26); }

// The host's handler, plus two routes of the test: the large file, and an echo of what
// reached the handler.
RequestHandler withFixtureRoutes(RequestHandler host, SharedFd largeFile) {
  // The test's paths must be matched first: the host answers an unknown page path with the index
  // and status 200, which would hide a route tried after it.
  return [host = std::move(host), largeFile](const HttpRequest& request) {
    if (request.path == "/fixture/large.bin") {
      ServedContent content;
      content.contentType = "application/octet-stream";
      // The size is stated apart from the descriptor and must equal what SetUpTestSuite writes to
      // large.bin, which is exactly kLargeFileSize bytes.
      content.size = kLargeFileSize;
      content.file = largeFile;
      return serveContent(request, content);
    }
    // A prefix match, so everything that follows /fixture/echo in the path still lands here and is
    // reported back in "path".
    if (request.path.rfind("/fixture/echo", 0) == 0) {
      const std::string* marker = request.header("X-Fixture");
      // A missing X-Fixture header is reported as an empty marker, the same as an empty one.
      // dump() throws on strings that are not UTF-8, so requests to this route need text in their
      // path, query and body.
      json echo = {{"method", request.method},
                   {"path", request.path},
                   {"query", request.query},
                   {"marker", marker != nullptr ? *marker : ""},
                   {"body", request.body}};
      return HttpResponse::bytes(200, "application/json", echo.dump());
    }
    return host(request);
  };
}

// Runs the default main context until `done` or the limit.
bool iterateUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  // The steady clock keeps the limit right even if the system time is changed during a run.
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // FALSE makes the iteration return when nothing is ready. A blocking one could sleep past the
    // limit, since the clock is read only between turns; the short sleep below keeps the loop from
    // spinning.
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Three calls (of three operations) that each wait until all three are in: they can only
// finish if the bridge runs them at the same time.
class Rendezvous {
 public:
  // Each call holds its thread until all three have counted themselves in, so a bridge that runs
  // one call at a time fails the first two after ten seconds each. That total of about 20 seconds
  // stays within the 30 that evaluate() allows.
  Result<json> arrive() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    // The predicate covers wakeups without cause, and lets the third arrival pass without waiting
    // because it finds the count already at 3.
    if (!changed_.wait_for(lock, std::chrono::seconds(10), [this] { return arrived_ >= 3; })) {
      return makeError("calls did not overlap");
    }
    // Read after the wait with the lock held again, so with exactly three calls each of them
    // returns 3.
    return json(arrived_);
  }

 private:
  std::mutex mutex_;  // guards arrived_
  std::condition_variable changed_;
  // Not set back between uses, so one Rendezvous object can prove an overlap only once.
  int arrived_ = 0;
};

// GoogleTest makes a new fixture object for each test, so the state is static: all tests share one
// page, one host core and one list of opened addresses, and a test sees what earlier ones left
// behind.
class WebViewTest : public ::testing::Test {
 protected:
  // Runs once before the first test. Each ASSERT returns at once, so the steps after it can count
  // on its result, and pointers not yet set stay null for TearDownTestSuite.
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check()) << "no display (run under with_display.sh)";
    tree_ = new EmbeddedTree;
    tree_->add("index.html", kIndex);
    tree_->add("autoplay.js", kAutoplayScript);
    tree_->add("digits.txt", kDigits);
    cache_ = new testing::TempDir;
    // The tree is filled before the host starts with it, and it is deleted only after the core.
    auto core = startHost(cache_->file("media"), *tree_);
    ASSERT_TRUE(core.ok()) << core.error();
    core_ = new HostCore(std::move(core).value());

    auto bound = std::make_shared<BoundService>(bindDesktopService(*core_->service));
    bound->add("host.Fixture.Fail",
               [](const json&) -> Result<json> { return makeError(kFixtureFailure); });
    rendezvous_ = new Rendezvous;
    for (const char* name :
         {"host.Fixture.RendezvousA", "host.Fixture.RendezvousB", "host.Fixture.RendezvousC"}) {
      // The three names end in A, B and C, and the concurrency test builds them from these
      // letters; a renamed operation would show there as an error message in place of a 3.
      bound->add(name, [](const json&) { return rendezvous_->arrive(); });
    }
    bound->add("host.Fixture.Echo", [](const json& args) -> Result<json> { return args; });

    std::string large;
    // Written from the same function that the checksum test uses to work out what it expects, so
    // the two cannot drift apart.
    for (int64_t i = 0; i < kLargeFileSize; ++i) large.push_back(largeFileByte(i));
    testing::writeFile(cache_->file("large.bin"), large);
    // Shared ownership lets the request handler keep the descriptor open after this local pointer
    // is gone.
    auto largeFile =
        std::make_shared<const UniqueFd>(open(cache_->file("large.bin").c_str(), O_RDONLY));
    ASSERT_TRUE(largeFile->valid());

    opened_ = new std::vector<std::string>;
    // The context gets all three ways out of the page: bound operations, requests, and addresses
    // meant for the browser. The last are only recorded in opened_, so no browser starts during
    // the tests.
    web_ =
        new AppWebContext(WebEnvironment{bound, withFixtureRoutes(core_->requestHandler, largeFile),
                                         [](const std::string& url) -> Status {
                                           opened_->push_back(url);
                                           return {};
                                         }});
    // view() works only from this point on, and both the settings and the window below use it.
    view_ = new GObjectPtr<WebKitWebView>(web_->newView(ViewOptions{
        {{PermissionKind::Microphone, PermissionState::Granted}}, true, {9, 11, 18, 255}, false}));
    // Let window.open reach the shell without a user gesture, as a click would.
    g_object_set(webkit_web_view_get_settings(view()), "javascript-can-open-windows-automatically",
                 TRUE, nullptr);
    window_ = GTK_WINDOW(gtk_window_new());
    gtk_window_set_default_size(window_, 800, 600);
    gtk_window_set_child(window_, GTK_WIDGET(view()));
    gtk_window_present(window_);
    // Waits for the start page, so every test begins with a loaded document.
    loadStart();
  }

  // Takes things down in reverse order of use. The context goes before opened_ and rendezvous_,
  // because its callbacks refer to them, and before the core, whose service and handler it was
  // given. Only the window needs a null check, as delete accepts null.
  static void TearDownTestSuite() {
    if (window_ != nullptr) gtk_window_destroy(window_);
    delete view_;
    delete web_;
    delete core_;
    delete cache_;
    delete tree_;
    delete opened_;
    delete rendezvous_;
  }

  // Dereferences view_, so it may be called only once SetUpTestSuite has created the view.
  static WebKitWebView* view() { return view_->get(); }

  // Starts the load and pumps the main loop until WebKit reports it finished or 30 seconds pass.
  // The handlers are connected before the load starts, so no event is missed.
  static void loadStart() {
    struct Load {
      bool finished = false;
      std::string failure;
    } load;
    // The plus sign turns the lambda into a plain function pointer, which the G_CALLBACK cast
    // needs.
    gulong changed =
        g_signal_connect(view(), "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                           if (event == WEBKIT_LOAD_FINISHED)
                             static_cast<Load*>(data)->finished = true;
                         }),
                         &load);
    gulong failed = g_signal_connect(
        view(), "load-failed",
        G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError* error, gpointer data) {
          // Only recorded here. WebKit still sends the finished event after a failure, so the wait
          // ends normally and the ASSERT_EQ below reports the message.
          static_cast<Load*>(data)->failure = error->message;
          return FALSE;
        }),
        &load);
    webkit_web_view_load_uri(view(), appUrl("/").c_str());
    bool finished = iterateUntil([&] { return load.finished; }, std::chrono::seconds(30));
    // `load` lives on this stack frame, so neither handler may remain connected once the function
    // returns.
    g_signal_handler_disconnect(view(), changed);
    g_signal_handler_disconnect(view(), failed);
    ASSERT_TRUE(finished) << "the start page did not load";
    ASSERT_EQ(load.failure, "");
  }

  // Runs the body of an async function in the page; the body returns a JSON-able value.
  static json evaluate(const std::string& body) {
    struct Outcome {
      bool done = false;
      std::string text;
      std::string error;
    } outcome;
    // The body becomes an async function of its own, whose return value is awaited and turned into
    // JSON text. A rejected promise or a thrown error makes the whole call fail and reaches the
    // error branch below.
    std::string script = "return JSON.stringify(await (async () => {" + body + "})());";
    // A length of -1 means the script is null-terminated. The null world name selects the page's
    // own script world, so a test can read page globals such as window.autoplayCheck.
    webkit_web_view_call_async_javascript_function(
        view(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto& out = *static_cast<Outcome*>(data);
          GError* error = nullptr;
          // Returns either a value that the caller owns or null with `error` filled in; each
          // branch releases what it received.
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(source), result, &error);
          if (value == nullptr) {
            out.error = error->message;
            g_error_free(error);
          } else {
            char* text = jsc_value_to_string(value);
            out.text = text;
            g_free(text);
            g_object_unref(value);
          }
          // Comes after the text or error is stored, as this flag ends the wait.
          out.done = true;
        },
        &outcome);
    if (!iterateUntil([&] { return outcome.done; }, std::chrono::seconds(30))) {
      ADD_FAILURE() << "script did not finish: " << body;
      return json();
    }
    // A failed script marks the test as failed and gives back a null json, so the caller goes on
    // to its own comparisons.
    if (!outcome.error.empty()) {
      ADD_FAILURE() << "script failed: " << outcome.error << "\n" << body;
      return json();
    }
    // Does not throw on bad text but returns a discarded value, which is what a body without a
    // JSON-able result leads to. Callers that iterate over the result check its type first.
    return json::parse(outcome.text, nullptr, false);
  }

  // Points into storage of the view, so it is meant for immediate use.
  static const char* currentUri() { return webkit_web_view_get_uri(view()); }

  static inline EmbeddedTree* tree_ = nullptr;
  static inline testing::TempDir* cache_ = nullptr;
  static inline HostCore* core_ = nullptr;
  static inline AppWebContext* web_ = nullptr;
  static inline GObjectPtr<WebKitWebView>* view_ = nullptr;
  static inline GtkWindow* window_ = nullptr;
  // Shared by all tests; one that compares it clears it first, or addresses from earlier tests
  // would count.
  static inline std::vector<std::string>* opened_ = nullptr;
  static inline Rendezvous* rendezvous_ = nullptr;
};

// A fetch in the page, answered as {status, type, text, headers...}.
std::string fetchScript(const std::string& path, const std::string& init = "{}") {
  // The pieces join into one function body that ends in a return, ready for evaluate(). Since path
  // and init become script source, a quote in the path would break the script. A missing
  // Content-Range header comes back as null.
  return "const r = await fetch('" + path + "', " + init +
         ");"
         "return {status: r.status, type: r.headers.get('content-type'),"
         "range: r.headers.get('content-range'), text: await r.text()};";
}

// The optional chaining and the typeof test turn a missing element or function into a plain
// mismatch, so the test reports which part differs instead of failing with a script error.
TEST_F(WebViewTest, StartPageIsTheIndexOnASecureAppOrigin) {
  json page = evaluate(
      "return {title: document.title, root: document.getElementById('root')?.textContent,"
      "origin: location.origin, secure: isSecureContext,"
      "uuid: typeof crypto.randomUUID === 'function' ? crypto.randomUUID().length : 0};");
  EXPECT_EQ(page["title"], "fixture index");
  EXPECT_EQ(page["root"], "索引");
  EXPECT_EQ(page["origin"], "lumaro://localhost");
  EXPECT_EQ(page["secure"], true);
  EXPECT_EQ(page["uuid"], 36);

  // An unknown path falls back to the index, as every page route does.
  json fallback = evaluate(fetchScript("/rooms/7"));
  EXPECT_EQ(fallback["status"], 200);
  // The index holds non-ASCII text, so this also shows that its UTF-8 bytes arrive intact.
  EXPECT_EQ(fallback["text"], kIndex);
}

TEST_F(WebViewTest, MediaPlaysWithoutAUserGesture) {
  // Only awaits the promise that autoplay.js created at load, so the outcome was settled without
  // this script. The sound is 1600 samples at 8000 per second, 0.2 seconds long, with 3200 data
  // bytes after the 44-byte header.
  json autoplay = evaluate("return await window.autoplayCheck;");
  EXPECT_EQ(autoplay, json({{"context", "running"}, {"play", "played"}}));
}

TEST_F(WebViewTest, RequestsReachTheHostHandler) {
  // Status and text are compared in each case, the range only where it is not null.
  struct Case {
    const char* name;
    std::string script;
    int status;
    const char* text;
    const char* range;
  };
  // Setup publishes no media, so any name would do here; this one is 64 letters long.
  std::string unpublished(64, 'a');
  const Case cases[] = {
      {"unpublished media", fetchScript("/desktop-media/" + unpublished), 404,
       "404 page not found\n", nullptr},
      {"single range", fetchScript("/digits.txt", "{headers: {Range: 'bytes=2-5'}}"), 206, "2345",
       "bytes 2-5/16"},
      {"suffix range", fetchScript("/digits.txt", "{headers: {Range: 'bytes=-3'}}"), 206, "def",
       "bytes 13-15/16"},
      {"whole file", fetchScript("/digits.txt"), 200, kDigits, nullptr},
      {"reserved path", fetchScript("/__shell/other"), 404, "404 page not found\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is a fresh fetch from the same page, and SCOPED_TRACE names the case in a failure.
    json answer = evaluate(c.script);
    EXPECT_EQ(answer["status"], c.status);
    EXPECT_EQ(answer["text"], c.text);
    if (c.range != nullptr) EXPECT_EQ(answer["range"], c.range);
  }
}

TEST_F(WebViewTest, FilesStreamWholeAndAsExactRanges) {
  // Sums the bytes' positions weighted by value, so a shifted or truncated body shows.
  const std::string check =
      "const bytes = new Uint8Array(await r.arrayBuffer());"
      "let sum = 0; for (let i = 0; i < bytes.length; i++) sum = (sum * 31 + bytes[i]) % "
      "1000000007;"
      "return {status: r.status, length: bytes.length, sum, range: "
      "r.headers.get('content-range')};";
  // Computes in C++ what the page computes over the received bytes. Each step multiplies by 31, so
  // order counts as well as value. The i / 4096 term in largeFileByte shifts the pattern from
  // block to block; without it the bytes would repeat every 26 and some misplaced slices would
  // look right.
  auto expectedSum = [](int64_t first, int64_t length) {
    int64_t sum = 0;
    for (int64_t i = first; i < first + length; ++i) {
      // Reads the byte as unsigned, as the page's Uint8Array does. Taking the remainder at each
      // step keeps the product small enough to be exact in JavaScript's doubles.
      sum = (sum * 31 + static_cast<unsigned char>(largeFileByte(i))) % 1000000007;
    }
    return sum;
  };
  json whole = evaluate("const r = await fetch('/fixture/large.bin');" + check);
  EXPECT_EQ(whole["status"], 200);
  EXPECT_EQ(whole["length"], kLargeFileSize);
  EXPECT_EQ(whole["sum"], expectedSum(0, kLargeFileSize));

  // Both ends count, so the length is 2999999 - 1000000 + 1 = 2000000. That is well inside the
  // file, and it starts and ends away from the file's edges.
  json part = evaluate(
      "const r = await fetch('/fixture/large.bin', {headers: {Range: 'bytes=1000000-2999999'}});" +
      check);
  EXPECT_EQ(part["status"], 206);
  EXPECT_EQ(part["length"], 2000000);
  EXPECT_EQ(part["range"], "bytes 1000000-2999999/" + std::to_string(kLargeFileSize));
  EXPECT_EQ(part["sum"], expectedSum(1000000, 2000000));
}

TEST_F(WebViewTest, HandlerSeesMethodDecodedPathHeadersAndBody) {
  json posted = evaluate(
      "const r = await fetch('/fixture/echo/caf%C3%A9%20au%2Flait?x=%20y', {method: 'POST',"
      "  headers: {'X-Fixture': 'marked', 'Content-Type': 'text/plain'}, body: 'body 数据'});"
      "return await r.json();");
  // %C3%A9 becomes é, %20 a space and %2F a slash, so the handler cannot tell an escaped slash
  // from a real one. The query is handed over undecoded.
  EXPECT_EQ(posted, json({{"method", "POST"},
                          {"path", "/fixture/echo/café au/lait"},
                          {"query", "x=%20y"},
                          {"marker", "marked"},
                          {"body", "body 数据"}}));

  for (const char* method : {"PUT", "DELETE", "PATCH"}) {
    json echoed = evaluate(std::string("const r = await fetch('/fixture/echo', {method: '") +
                           method + "'}); return (await r.json()).method;");
    EXPECT_EQ(echoed, method);
  }

  // text() on a HEAD answer gives an empty string, so a body sent by mistake would show up as the
  // 16 digits.
  json head = evaluate(
      "const r = await fetch('/digits.txt', {method: 'HEAD'});"
      "return {status: r.status, text: await r.text()};");
  EXPECT_EQ(head, json({{"status", 200}, {"text", ""}}));

  // %00 decodes to a NUL byte. The echo route would have answered 200 with JSON, so the plain text
  // and the 400 show that the request never got that far.
  json invalid = evaluate(
      "const r = await fetch('/fixture/echo/a%00b'); return {status: r.status, text: await "
      "r.text()};");
  EXPECT_EQ(invalid, json({{"status", 400}, {"text", "invalid request path\n"}}));
}

TEST_F(WebViewTest, RuntimeModuleCallsBoundOperationsByName) {
  // The counts are zero only while no preparation has run in the shared host core, so a test that
  // prepares resources must not come before this one.
  json progress = evaluate(
      "const shell = await import('/__shell/runtime.js');"
      "return await shell.call('host.DesktopService.PreparationProgress', []);");
  EXPECT_EQ(progress, json({{"completed", 0}, {"total", 0}}));

  // The mix of number, Cyrillic text, nested object and null checks that arguments cross the
  // bridge in both directions without loss.
  json echo = evaluate(
      "const shell = await import('/__shell/runtime.js');"
      "return await shell.call('host.Fixture.Echo', [1, 'два', {a: [true, null]}]);");
  EXPECT_EQ(echo, json::parse(R"([1, "два", {"a": [true, null]}])"));

  // The result is wrapped in an object to tell null from undefined: JSON drops an undefined
  // property, which would give {} here instead of a null value.
  json released = evaluate(
      "const shell = await import('/__shell/runtime.js');"
      "return {value: await shell.call('host.DesktopService.ReleaseResources', [])};");
  EXPECT_EQ(released, json({{"value", nullptr}}));
}

TEST_F(WebViewTest, FailingCallsRejectWithTheHostMessage) {
  // A second binding of the same service, called directly from C++. Its errors are the expected
  // messages, so the test checks that the bridge passes them on unchanged and does not depend on
  // their wording.
  BoundService reference = bindDesktopService(*core_->service);
  struct Case {
    const char* name;
    std::string args;
    std::string message;
  };
  // `args` is JavaScript source pasted into the call, so strings carry single quotes. The
  // reference calls pass the same values as json and must fail, since error() is read from them.
  // The last case sends a string where a list belongs and has its expected message written out.
  const Case cases[] = {
      {"host.Fixture.Fail", "[]", kFixtureFailure},
      {"host.DesktopService.PrepareResources", "[1]",
       reference.call("host.DesktopService.PrepareResources", json::array({1})).error()},
      {"host.DesktopService.PrepareResources", "['one', 'hash', 'token']",
       reference.call("host.DesktopService.PrepareResources", json::array({"one", "hash", "token"}))
           .error()},
      {"host.Nothing.Here", "[]", reference.call("host.Nothing.Here", json::array()).error()},
      {"host.DesktopService.PreparationProgress", "'not a list'",
       "invalid call request: args must be an array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args);
    // A call that wrongly succeeds returns the string 'resolved', which can never equal the
    // expected object. A rejection must carry a real Error, not a bare string.
    json outcome = evaluate(
        "const shell = await import('/__shell/runtime.js');"
        "try { await shell.call('" +
        std::string(c.name) + "', " + c.args +
        "); return 'resolved'; }"
        "catch (e) { return {error: e instanceof Error, message: e.message}; }");
    EXPECT_EQ(outcome, json({{"error", true}, {"message", c.message}}));
  }
}

TEST_F(WebViewTest, CallsOfDifferentOperationsRunConcurrently) {
  // Promise.all starts all three calls before waiting for any. Each catch turns a rejection into
  // its message, so one late call does not hide the results of the others.
  json results = evaluate(
      "const shell = await import('/__shell/runtime.js');"
      "return await Promise.all(['A', 'B', 'C'].map((lane) =>"
      "  shell.call('host.Fixture.Rendezvous' + lane, []).catch((e) => e.message)));");
  // Calls run one by one would give two "calls did not overlap" messages and a 3.
  EXPECT_EQ(results, json::array({3, 3, 3}));
}

TEST_F(WebViewTest, OpenUrlHandsOnlyWebAddressesToTheBrowser) {
  // The list is shared with the other tests, and the comparison at the end is against its whole
  // content.
  opened_->clear();
  // The addresses are tried one after another, so the results keep their order. A success must
  // resolve to undefined; any other value is reported as 'value' and fails the comparison.
  json outcome = evaluate(
      "const shell = await import('/__shell/runtime.js');"
      "const tries = ['https://example.test/a?b=1', 'file:///etc/passwd', 'javascript:alert(1)',"
      "  'lumaro://localhost/'];"
      "const out = [];"
      "for (const url of tries) {"
      "  try { out.push(await shell.openUrl(url) === undefined ? 'opened' : 'value'); }"
      "  catch (e) { out.push(e.message); }"
      "}"
      "return out;");
  EXPECT_EQ(outcome, json::array({"opened", "only http and https addresses can be opened",
                                  "only http and https addresses can be opened",
                                  "only http and https addresses can be opened"}));
  // Exactly one entry: the refused addresses were stopped before the callback that records them,
  // not just answered with an error.
  EXPECT_EQ(*opened_, std::vector<std::string>{"https://example.test/a?b=1"});
}

TEST_F(WebViewTest, ViewNeverLeavesTheAppOrigin) {
  opened_->clear();
  struct Case {
    const char* name;
    const char* script;
    std::vector<std::string> opened;
  };
  // `opened` is the full list expected after the script. Web addresses leave through the browser;
  // file, data and app addresses are neither followed nor handed on, so their lists are empty.
  const Case cases[] = {
      {"web link",
       "location.href = 'http://127.0.0.1:65000/elsewhere';",
       {"http://127.0.0.1:65000/elsewhere"}},
      {"web anchor",
       "const a = document.createElement('a'); a.href = 'https://example.test/a';"
       "document.body.append(a); a.click(); a.remove();",
       {"https://example.test/a"}},
      {"web window", "window.open('https://example.test/w');", {"https://example.test/w"}},
      {"file link", "location.href = 'file:///etc/hostname';", {}},
      {"data link", "location.href = 'data:text/html,<p>x</p>';", {}},
      {"app window", "window.open('/rooms');", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    opened_->clear();
    // The added return gives evaluate() valid JSON, as the scripts themselves return nothing.
    evaluate(std::string(c.script) + "return null;");
    // Give a navigation the chance to happen; it must not.
    iterateUntil([] { return false; }, std::chrono::seconds(1));
    // Compares the characters, as the address is a C string owned by the view.
    EXPECT_STREQ(currentUri(), "lumaro://localhost/");
    EXPECT_EQ(*opened_, c.opened);
  }
  // The address alone would not show whether the content was replaced, so the title confirms that
  // the index document is still there after all the attempts.
  json title = evaluate("return document.title;");
  EXPECT_EQ(title, "fixture index");
}

TEST_F(WebViewTest, PermissionTableGrantsOnlyTheMicrophone) {
  // Each attempt yields the kinds of the tracks it got or the name of the error, and stops the
  // tracks so that no capture stays open for the next attempt. An engine without Notification
  // counts as denied.
  json outcome = evaluate(
      "const attempt = async (constraints) => {"
      "  try {"
      "    const stream = await navigator.mediaDevices.getUserMedia(constraints);"
      "    const kinds = stream.getTracks().map((t) => t.kind);"
      "    stream.getTracks().forEach((t) => t.stop());"
      "    return kinds.join(',');"
      "  } catch (e) { return e.name; }"
      "};"
      "const notification = typeof Notification === 'undefined' ? 'denied'"
      "  : await Notification.requestPermission();"
      "return {audio: await attempt({audio: {echoCancellation: true}}),"
      "  video: await attempt({video: true}),"
      "  both: await attempt({audio: true, video: true}), notification};");
#ifdef LUMARO_WEBDRIVER
  // The WebDriver test build has mock capture devices, so the table is what refuses video.
  EXPECT_EQ(outcome["audio"], "audio");
  EXPECT_EQ(outcome["video"], "NotAllowedError");
  // A request for both is refused as a whole; it does not fall back to audio alone.
  EXPECT_EQ(outcome["both"], "NotAllowedError");
#else
  // The real devices of the machine: a microphone if it has one, never a camera.
  for (const char* kind : {"audio", "video", "both"}) {
    SCOPED_TRACE(kind);
    const std::string got = outcome[kind].get<std::string>();
    // Audio may succeed or find no fitting device, but NotAllowedError is not accepted for it,
    // since the table grants the microphone. For the other two a refusal or a missing device
    // passes, and a returned stream fails. The std::string makes the comparison go by content, not
    // by pointer.
    EXPECT_TRUE(got == (kind == std::string("audio") ? "audio" : "NotAllowedError") ||
                got == "NotFoundError" || got == "OverconstrainedError")
        << got;
  }
#endif
  EXPECT_EQ(outcome["notification"], "denied");
}

// The build the run command uses captures from the machine's real devices: no mock device is
// listed, granted or not. The WebDriver test build lists WebKit's mock devices, which shows
// that the check sees them where they exist.
TEST_F(WebViewTest, OnlyTheWebDriverBuildListsMockCaptureDevices) {
  // Asks for the microphone first because browsers leave device labels blank until capture has
  // been granted, and the check reads labels. A failure is ignored, since the list is wanted
  // either way.
  json devices = evaluate(
      "try {"
      "  const stream = await navigator.mediaDevices.getUserMedia({audio: true});"
      "  stream.getTracks().forEach((t) => t.stop());"
      "} catch (e) {}"
      "const list = await navigator.mediaDevices.enumerateDevices();"
      "return list.map((d) => d.kind + ': ' + d.label);");
  // Stops the test if the script failed, as the loop below calls get<std::string>() on the
  // elements and needs a real list.
  ASSERT_TRUE(devices.is_array()) << devices.dump();
  bool mock = false;
  for (const json& device : devices) {
    mock = mock || device.get<std::string>().find("Mock") != std::string::npos;
  }
#ifdef LUMARO_WEBDRIVER
  EXPECT_TRUE(mock) << devices.dump();
#else
  // An empty list passes as well, so a machine without capture devices does not fail here.
  EXPECT_FALSE(mock) << devices.dump();
#endif
}

// The index page's policy in the real view: its own origin, the service origin and in-memory
// media pass; another origin and an inline script are refused.
TEST_F(WebViewTest, PagePolicyAllowsOnlyItsOwnOriginTheServiceAndBlobMedia) {
  // The listener is added before any attempt so that no violation is missed, and the 300 ms pause
  // lets late events arrive. The result of the service request is not looked at: the service need
  // not be running, and only a policy refusal would matter.
  json outcome = evaluate(
      std::string("const refused = [];"
                  "document.addEventListener('securitypolicyviolation',"
                  "  (e) => refused.push(e.effectiveDirective + ' ' + e.blockedURI));"
                  "const attempt = (url) => fetch(url).then(() => 'answered', () => 'failed');"
                  "const own = await attempt('/digits.txt');"
                  "await attempt('") +
      serviceBaseUrl +
      std::string(
          "/health');"
          "await attempt('http://127.0.0.1:9/elsewhere');"
          "const inline = document.createElement('script');"
          "inline.textContent = 'window.inlineRan = true;';"
          "document.body.append(inline);"
          "const wav = new Uint8Array(44);"
          "const audio = new Audio(URL.createObjectURL(new Blob([wav], {type: 'audio/wav'})));"
          "audio.load();"
          "await new Promise((resolve) => setTimeout(resolve, 300));"
          "return {own, inlineRan: window.inlineRan === true, refused};"));
  EXPECT_EQ(outcome["own"], "answered");
  EXPECT_EQ(outcome["inlineRan"], false);
  // Compares the whole list in order. A refusal of the service address or of the blob audio would
  // add an entry, so their absence shows that the policy lets them pass, even though the 44 zero
  // bytes are not playable sound.
  EXPECT_EQ(outcome["refused"],
            json::array({"connect-src http://127.0.0.1:9/elsewhere", "script-src-elem inline"}))
      << outcome.dump();
}

}  // namespace
}  // namespace lumaro::shell
