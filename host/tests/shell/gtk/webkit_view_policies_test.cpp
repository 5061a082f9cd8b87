// What the real web view allows: media without a user gesture, the navigation lock, the
// permission table, the capture devices of the build and the index page's content policy.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "webkit_view_fixture.h"

namespace lumaro::shell {
namespace {

using nlohmann::json;

TEST_F(WebViewTest, MediaPlaysWithoutAUserGesture) {
  json autoplay = evaluate("return await window.autoplayCheck;");
  EXPECT_EQ(autoplay, json({{"context", "running"}, {"play", "played"}}));
}

TEST_F(WebViewTest, ViewNeverLeavesTheAppOrigin) {
  opened_->clear();
  struct Case {
    const char* name;
    const char* script;
    std::vector<std::string> opened;
  };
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
    evaluate(std::string(c.script) + "return null;");
    // Give a navigation the chance to happen; it must not.
    iterateUntil([] { return false; }, std::chrono::seconds(1));
    EXPECT_STREQ(currentUri(), "lumaro://localhost/");
    EXPECT_EQ(*opened_, c.opened);
  }
  json title = evaluate("return document.title;");
  EXPECT_EQ(title, "fixture index");
}

TEST_F(WebViewTest, PermissionTableGrantsOnlyTheMicrophone) {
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
  EXPECT_EQ(outcome["both"], "NotAllowedError");
#else
  // The real devices of the machine: a microphone if it has one, never a camera.
  for (const char* kind : {"audio", "video", "both"}) {
    SCOPED_TRACE(kind);
    const std::string got = outcome[kind].get<std::string>();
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
  json devices = evaluate(
      "try {"
      "  const stream = await navigator.mediaDevices.getUserMedia({audio: true});"
      "  stream.getTracks().forEach((t) => t.stop());"
      "} catch (e) {}"
      "const list = await navigator.mediaDevices.enumerateDevices();"
      "return list.map((d) => d.kind + ': ' + d.label);");
  ASSERT_TRUE(devices.is_array()) << devices.dump();
  bool mock = false;
  for (const json& device : devices) {
    mock = mock || device.get<std::string>().find("Mock") != std::string::npos;
  }
#ifdef LUMARO_WEBDRIVER
  EXPECT_TRUE(mock) << devices.dump();
#else
  EXPECT_FALSE(mock) << devices.dump();
#endif
}

// The index page's policy in the real view: its own origin, the service origin and in-memory
// media pass; another origin and an inline script are refused.
TEST_F(WebViewTest, PagePolicyAllowsOnlyItsOwnOriginTheServiceAndBlobMedia) {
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
  EXPECT_EQ(outcome["refused"],
            json::array({"connect-src http://127.0.0.1:9/elsewhere", "script-src-elem inline"}))
      << outcome.dump();
}

}  // namespace
}  // namespace lumaro::shell
