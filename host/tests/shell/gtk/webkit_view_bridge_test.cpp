// The page runtime module in the real web view: bound operations called by name, failures
// rejected with the host's message, calls of different operations at the same time, and the
// addresses handed to the browser.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bound_service.h"
#include "webkit_view_fixture.h"

namespace lumaro::shell {
namespace {

using nlohmann::json;

// The suite shares one host, so the zeros assume that no earlier test left a preparation's counts
// behind.
TEST_F(WebViewTest, RuntimeModuleCallsBoundOperationsByName) {
  json progress = evaluate(
      "const shell = await import('/__shell/runtime.js');"
      "return await shell.call('host.DesktopService.PreparationProgress', []);");
  EXPECT_EQ(progress, json({{"completed", 0}, {"total", 0}}));

  json echo = evaluate(
      "const shell = await import('/__shell/runtime.js');"
      "return await shell.call('host.Fixture.Echo', [1, 'два', {a: [true, null]}]);");
  EXPECT_EQ(echo, json::parse(R"([1, "два", {"a": [true, null]}])"));

  // Wrapped in an object because JSON drops a key whose value is undefined, so only a real null
  // appears as value.
  json released = evaluate(
      "const shell = await import('/__shell/runtime.js');"
      "return {value: await shell.call('host.DesktopService.ReleaseResources', [])};");
  EXPECT_EQ(released, json({{"value", nullptr}}));
}

TEST_F(WebViewTest, FailingCallsRejectWithTheHostMessage) {
  // A second binding of the same service, called directly below, supplies the expected messages
  // for the desktop operations and the missing one, so their wording is not repeated here.
  BoundService reference = bindDesktopService(*core_->service);
  // args is JavaScript source pasted into the script, hence the single quotes in some cases.
  struct Case {
    const char* name;
    std::string args;
    std::string message;
  };
  // The last case expects the message parseCallRequest gives when args is not an array, so it
  // comes from the envelope and not from the operation.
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
    // A call that resolves returns a plain string, which fails the comparison. A rejection must
    // carry an Error object, not a bare message.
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
  // map starts all three calls before any result is awaited. The catch turns a rejection into its
  // message, so the comparison shows which lane failed instead of one rejection ending
  // Promise.all.
  json results = evaluate(
      "const shell = await import('/__shell/runtime.js');"
      "return await Promise.all(['A', 'B', 'C'].map((lane) =>"
      "  shell.call('host.Fixture.Rendezvous' + lane, []).catch((e) => e.message)));");
  EXPECT_EQ(results, json::array({3, 3, 3}));
}

// Folders (the diagnostics archive's) open in the file manager; files never do.
TEST_F(WebViewTest, OpenUrlHandsOnOnlyWebAddressesAndFolders) {
  // opened_ is shared by the suite, so addresses from earlier tests are dropped first.
  opened_->clear();
  // The tries are awaited one by one, which fixes the order of both out and opened_. openUrl must
  // resolve to undefined; another result is listed as 'value'.
  json outcome = evaluate(
      "const shell = await import('/__shell/runtime.js');"
      "const tries = ['https://example.test/a?b=1', 'file:///etc/passwd', 'javascript:alert(1)',"
      "  'lumaro://localhost/', 'file:///tmp'];"
      "const out = [];"
      "for (const url of tries) {"
      "  try { out.push(await shell.openUrl(url) === undefined ? 'opened' : 'value'); }"
      "  catch (e) { out.push(e.message); }"
      "}"
      "return out;");
  EXPECT_EQ(outcome, json::array({"opened", "only folders can be opened",
                                  "only http and https addresses can be opened",
                                  "only http and https addresses can be opened", "opened"}));
  EXPECT_EQ(*opened_, (std::vector<std::string>{"https://example.test/a?b=1", "file:///tmp"}));
}

}  // namespace
}  // namespace lumaro::shell
