// The web view of the tests and its host: the page bundle, the host core with the test's
// routes and operations, one window with the view, and the script runner.
#include "webkit_view_fixture.h"

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>

#include "app_origin.h"
#include "byte_ranges.h"
#include "temp_dir.h"
#include "web_context.h"

namespace lumaro::shell {
namespace {

using nlohmann::json;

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

// The host's handler, plus two routes of the test: the large file, and an echo of what
// reached the handler.
RequestHandler withFixtureRoutes(RequestHandler host, SharedFd largeFile) {
  // The fixture paths are tried before the host's handler, which gets all other requests
  // unchanged. The lambda keeps its own share of the descriptor, so large.bin stays open after
  // SetUpTestSuite has dropped its local pointer.
  return [host = std::move(host), largeFile](const HttpRequest& request) {
    if (request.path == "/fixture/large.bin") {
      ServedContent content;
      content.contentType = "application/octet-stream";
      content.size = kLargeFileSize;
      content.file = largeFile;
      // Takes the request as well as the content because the Range header decides the answer: 200
      // with all 3145745 bytes, or 206 with a slice of them.
      return serveContent(request, content);
    }
    // rfind limited to position 0 is a prefix test, so a test can append more path, such as
    // /fixture/echo/a, and read back how it was decoded.
    if (request.path.rfind("/fixture/echo", 0) == 0) {
      const std::string* marker = request.header("X-Fixture");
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

// Three calls (of three operations) that each wait until all three are in: they can only
// finish if the bridge runs them at the same time.
class Rendezvous {
 public:
  // Blocks the calling thread until the third arrival; the wait releases the mutex so the others
  // can get in. Run one after another, the first two calls would each time out after ten seconds
  // and only the third would return 3.
  Result<json> arrive() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    if (!changed_.wait_for(lock, std::chrono::seconds(10), [this] { return arrived_ >= 3; })) {
      return makeError("calls did not overlap");
    }
    return json(arrived_);
  }

 private:
  std::mutex mutex_;  // guards arrived_
  std::condition_variable changed_;
  // Counts up for the life of the object and is not set back, so only the first three arrivals
  // prove an overlap; a fourth would return at once.
  int arrived_ = 0;
};

// What the suite starts once and keeps for all its tests.
EmbeddedTree* tree_ = nullptr;
testing::TempDir* cache_ = nullptr;
AppWebContext* web_ = nullptr;
GObjectPtr<WebKitWebView>* view_ = nullptr;
GtkWindow* window_ = nullptr;
Rendezvous* rendezvous_ = nullptr;

WebKitWebView* view() { return view_->get(); }

// The host's bound service with the test's operations: one that fails, three that meet, and
// an echo of the arguments.
std::shared_ptr<BoundService> fixtureService(DesktopService& service) {
  auto bound = std::make_shared<BoundService>(bindDesktopService(service));
  bound->add("host.Fixture.Fail",
             [](const json&) -> Result<json> { return makeError(kFixtureFailure); });
  for (const char* name :
       {"host.Fixture.RendezvousA", "host.Fixture.RendezvousB", "host.Fixture.RendezvousC"}) {
    // Captures nothing and reads rendezvous_ when the page calls, so the object must exist before
    // the first call and outlive the last one.
    bound->add(name, [](const json&) { return rendezvous_->arrive(); });
  }
  bound->add("host.Fixture.Echo", [](const json& args) -> Result<json> { return args; });
  return bound;
}

// A failed ASSERT here leaves only this function, not its caller. SetUpTestSuite therefore calls
// it as its last step, with nothing after it that relies on a loaded page.
void loadStart() {
  struct Load {
    bool finished = false;
    std::string failure;
  } load;
  gulong changed = g_signal_connect(
      view(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        if (event == WEBKIT_LOAD_FINISHED) static_cast<Load*>(data)->finished = true;
      }),
      &load);
  gulong failed = g_signal_connect(
      view(), "load-failed",
      G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError* error, gpointer data) {
        // WebKit also reports a failed load as finished, so the message is kept apart and checked
        // after the wait. Returning FALSE leaves the default error handling in place.
        static_cast<Load*>(data)->failure = error->message;
        return FALSE;
      }),
      &load);
  webkit_web_view_load_uri(view(), appUrl("/").c_str());
  bool finished = iterateUntil([&] { return load.finished; }, std::chrono::seconds(30));
  // Both handlers point at the local `load`, so they are disconnected before the assertions can
  // return and on the timeout path too.
  g_signal_handler_disconnect(view(), changed);
  g_signal_handler_disconnect(view(), failed);
  ASSERT_TRUE(finished) << "the start page did not load";
  ASSERT_EQ(load.failure, "");
}

}  // namespace

// Pumps the main loop by hand, since the view's signals and script callbacks are delivered there.
// The condition is tested before the clock, so one met in the last turn still counts, and one
// already met runs no iteration at all.
bool iterateUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Builds a function body for evaluate(). Path and init are pasted in as script source: the path
// must hold no single quote or backslash, and init must be a JavaScript expression.
std::string fetchScript(const std::string& path, const std::string& init) {
  return "const r = await fetch('" + path + "', " + init +
         ");"
         "return {status: r.status, type: r.headers.get('content-type'),"
         "range: r.headers.get('content-range'), text: await r.text()};";
}

// The order follows the dependencies: files before the host core, core before the bound service,
// both before the web context, then view, window and load. A failed ASSERT stops here and leaves
// the later pointers null.
void WebViewTest::SetUpTestSuite() {
  ASSERT_TRUE(gtk_init_check()) << "no display (run under with_display.sh)";
  tree_ = new EmbeddedTree;
  tree_->add("index.html", kIndex);
  tree_->add("autoplay.js", kAutoplayScript);
  tree_->add("digits.txt", kDigits);
  cache_ = new testing::TempDir;
  auto core = startHost(cache_->file("media"), *tree_);
  ASSERT_TRUE(core.ok()) << core.error();
  core_ = new HostCore(std::move(core).value());
  rendezvous_ = new Rendezvous;
  std::shared_ptr<BoundService> bound = fixtureService(*core_->service);

  std::string large;
  for (int64_t i = 0; i < kLargeFileSize; ++i) large.push_back(largeFileByte(i));
  testing::writeFile(cache_->file("large.bin"), large);
  auto largeFile =
      std::make_shared<const UniqueFd>(open(cache_->file("large.bin").c_str(), O_RDONLY));
  ASSERT_TRUE(largeFile->valid());

  opened_ = new std::vector<std::string>;
  // From here on the page can reach the test's operations, its routes and the recorder of opened
  // addresses. Returning an empty Status reports success to the shell.
  web_ =
      new AppWebContext(WebEnvironment{bound, withFixtureRoutes(core_->requestHandler, largeFile),
                                       [](const std::string& url) -> Status {
                                         opened_->push_back(url);
                                         return {};
                                       }});
  // The microphone is the only permission listed; the permission test relies on this when it
  // expects camera and notifications to be refused.
  view_ = new GObjectPtr<WebKitWebView>(web_->newView(ViewOptions{
      {{PermissionKind::Microphone, PermissionState::Granted}}, true, {9, 11, 18, 255}, false}));
  // Let window.open reach the shell without a user gesture, as a click would.
  g_object_set(webkit_web_view_get_settings(view()), "javascript-can-open-windows-automatically",
               TRUE, nullptr);
  window_ = GTK_WINDOW(gtk_window_new());
  gtk_window_set_default_size(window_, 800, 600);
  gtk_window_set_child(window_, GTK_WIDGET(view()));
  gtk_window_present(window_);
  loadStart();
}

// Users go before what they use: window and view, then the context whose callbacks reach opened_
// and rendezvous_, then the core, then its files. Deleting null does nothing, so this also works
// after a setup that stopped early.
void WebViewTest::TearDownTestSuite() {
  if (window_ != nullptr) gtk_window_destroy(window_);
  delete view_;
  delete web_;
  delete core_;
  delete cache_;
  delete tree_;
  delete opened_;
  delete rendezvous_;
}

json WebViewTest::evaluate(const std::string& body) {
  struct Outcome {
    bool done = false;
    std::string text;
    std::string error;
  } outcome;
  // The inner async function lets the body use both await and return, and its value travels back
  // as JSON text: a body returning [3, 3, 3] arrives as "[3,3,3]".
  std::string script = "return JSON.stringify(await (async () => {" + body + "})());";
  webkit_web_view_call_async_javascript_function(
      view(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto& out = *static_cast<Outcome*>(data);
        GError* error = nullptr;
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
        // Set last on both branches, because the waiting loop reads text and error as soon as it
        // sees this flag.
        out.done = true;
      },
      &outcome);
  if (!iterateUntil([&] { return outcome.done; }, std::chrono::seconds(30))) {
    ADD_FAILURE() << "script did not finish: " << body;
    return json();
  }
  if (!outcome.error.empty()) {
    ADD_FAILURE() << "script failed: " << outcome.error << "\n" << body;
    return json();
  }
  // With exceptions off, text that is not JSON gives a discarded value instead of a throw. A body
  // that returns undefined ends up here as the word undefined and is discarded.
  return json::parse(outcome.text, nullptr, false);
}

// The string belongs to the view and may be replaced by a later navigation, so compare or copy it
// at once.
const char* WebViewTest::currentUri() { return webkit_web_view_get_uri(view()); }

}  // namespace lumaro::shell
