/*
 * Picks the answer for each HTTP request the loopback server hands over. The handler checks the
 * launch secret first, then passes a POST of a bound call to the pool, which answers later, and
 * settles the other requests on the spot: reserved paths here, the rest through the host's own
 * handler. An HTML answer leaves with the secret's cookie attached, which is how later calls from
 * the page get through. Callers refused here and connections refused at acceptance feed one
 * process-wide record behind its own mutex.
 */
#include "loopback_routes.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app_origin.h"
#include "bound_call.h"
#include "host_log.h"
#include "runtime_module.h"
#include "shell.h"
#include "socket_owner.h"

namespace lumaro::shell {

void OpenedUrls::record(std::string url) {
  std::lock_guard lock(mutex_);
  urls_.push_back(std::move(url));
}

std::vector<std::string> OpenedUrls::list() const {
  std::lock_guard lock(mutex_);
  return urls_;
}

namespace {

constexpr std::string_view kReservedPrefix = "/__shell/";
constexpr const char* kJsonType = "application/json";

HttpResponse jsonAnswer(int status, const nlohmann::json& body) {
  HttpResponse response = HttpResponse::bytes(status, kJsonType, jsonText(body));
  setHeader(response.headers, "Cache-Control", "no-store");
  return response;
}

// The page runtime looks for the error field before the status, so this message becomes the text
// of the Error the page gets.
HttpResponse jsonError(int status, std::string message) {
  return jsonAnswer(status, nlohmann::json{{"error", std::move(message)}});
}

bool isJsonContentType(const HttpRequest& request) {
  const std::string* type = request.header("Content-Type");
  if (type == nullptr) return false;
  std::string_view value = *type;
  // Drops parameters; without a ';' find gives npos and the whole value stays. "Application/JSON ;
  // charset=utf-8" becomes "Application/JSON " here, loses the space below and matches.
  value = value.substr(0, value.find(';'));
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  // The length test comes first because std::equal reads as many characters of the literal as
  // value has; 16 is the literal's own length.
  return value.size() == 16 && std::equal(value.begin(), value.end(), "application/json",
                                          [](char a, char b) { return std::tolower(a) == b; });
}

std::mutex refusalsMutex;  // guards refusals
Refusals refusals;

// Every refusal of the shell, of a caller or of a connection, is recorded here.
void noteRefusal(std::string reason) {
  std::lock_guard lock(refusalsMutex);
  ++refusals.count;
  refusals.lastReason = std::move(reason);
}

enum class RefusalForm { Json, PlainText };

// The one way the shell turns a caller away: JSON for the calling endpoints, as the page
// runtime reads their answers, plain text for the rest. Each refusal is a record of the host
// log (the secret itself never is).
HttpResponse refuseCaller(const HttpRequest& request, const char* reason, RefusalForm form) {
  const std::string* origin = request.header("Origin");
  hostLog("bridge", "loopback shell refused " + logSafeText(request.method, 16) + " " +
                        logSafeText(request.path, 200) + " from origin " +
                        (origin != nullptr ? logSafeText(*origin, 200) : "(none)") + ": " + reason);
  noteRefusal(reason);
  return form == RefusalForm::Json ? jsonError(403, reason) : HttpResponse::text(403, reason);
}

bool isPageOnly(const PathTest& pageOnly, const HttpRequest& request) {
  // An empty std::function throws when called, so it is tested first and then marks no path as
  // page-only.
  return pageOnly && pageOnly(request.path);
}

// The bound calls, the open requests and the host's page-only paths (media) are for the page
// only, which holds the launch secret from its document.
bool needsSecret(const PathTest& pageOnly, const HttpRequest& request) {
  // Other methods on these two paths need no secret, as they get no further than a 405.
  bool bridge = request.path == kCallPath || request.path == kOpenUrlPath;
  return (bridge && request.method == "POST") || isPageOnly(pageOnly, request);
}

// The page's document, which hands the launch secret to the page.
bool isPageDocument(const PathTest& pageOnly, const HttpRequest& request,
                    const HttpResponse& answer) {
  const std::string* type = findHeader(answer.headers, "Content-Type");
  return !isPageOnly(pageOnly, request) && type != nullptr && type->starts_with("text/html");
}

// The calling endpoints act for the page only: a JSON body (which a cross-origin page can
// send only after a CORS preflight this server never grants) and, when the browser names
// the page's origin, the server's own origin.
const char* refuseForeignCaller(const HttpRequest& request) {
  if (!isJsonContentType(request)) return "content type must be application/json";
  const std::string* origin = request.header("Origin");
  const std::string* host = request.header("Host");
  // A request without Origin passes, one with Origin but no Host is refused. With Host
  // localhost:8080, an Origin on port 9090 fails the comparison.
  if (origin != nullptr && (host == nullptr || *origin != "http://" + *host)) {
    return "cross-origin call refused";
  }
  return nullptr;
}

void serveCall(CallPool& calls, const HttpRequest& request, const Responder& respond) {
  if (const char* refusal = refuseForeignCaller(request)) {
    return respond(refuseCaller(request, refusal, RefusalForm::Json));
  }
  Result<CallRequest> call = parseCallRequest(request.body);
  if (!call) return respond(jsonError(400, call.error()));
  // The reply may come after this function has returned, so the callback holds its own copy of
  // respond and nothing of request.
  calls.submit(std::move(call).value(), [respond](CallReply reply) {
    respond(jsonAnswer(reply.failed ? 500 : 200, reply.payload));
  });
}

HttpResponse serveOpenUrl(OpenedUrls& opened, const HttpRequest& request) {
  if (const char* refusal = refuseForeignCaller(request)) {
    return refuseCaller(request, refusal, RefusalForm::Json);
  }
  nlohmann::json body = parsePageMessage(request.body);
  // The order matters: operator[] on a non-const object would insert a null for a missing key, and
  // on an array or string it would throw.
  if (!body.is_object() || !body.contains("url") || !body["url"].is_string()) {
    return jsonError(400, "invalid open request: missing url");
  }
  std::string url = body["url"].get<std::string>();
  if (Status checked = checkOpenableUrl(url); !checked) return jsonError(400, checked.error());
  opened.record(std::move(url));
  // The runtime's post() rejects a reply that is not an object, so success still needs a body even
  // though there is nothing to return.
  return jsonAnswer(200, nlohmann::json{{"result", nullptr}});
}

HttpResponse methodNotAllowed(const char* allowed) {
  HttpResponse response = HttpResponse::text(405, "405 method not allowed");
  setHeader(response.headers, "Allow", allowed);
  return response;
}

HttpResponse answerNow(const RequestHandler& assets, OpenedUrls& opened,
                       const HttpRequest& request) {
  std::string_view path = request.path;
  // A path shorter than the prefix just compares unequal. "/__shell" without the last slash
  // therefore goes to the assets, while an unknown path below the prefix ends in the 404 at the
  // bottom.
  if (path.substr(0, kReservedPrefix.size()) != kReservedPrefix) return assets(request);
  bool get = request.method == "GET" || request.method == "HEAD";
  bool post = request.method == "POST";
  if (path == kRuntimeModulePath) {
    if (!get) return methodNotAllowed("GET, HEAD");
    HttpResponse response =
        HttpResponse::bytes(200, kRuntimeModuleType, std::string(loopbackRuntimeModule()));
    setHeader(response.headers, "Cache-Control", "no-store");
    return response;
  }
  // loopbackShellHandler has already taken the POSTs, so only other methods get here.
  if (path == kCallPath) return methodNotAllowed("POST");
  if (path == kOpenUrlPath) {
    return post ? serveOpenUrl(opened, request) : methodNotAllowed("POST");
  }
  if (path == kOpenedPath) {
    if (!get) return methodNotAllowed("GET, HEAD");
    return jsonAnswer(200, nlohmann::json(opened.list()));
  }
  return HttpResponse::text(404, "404 page not found");
}

}  // namespace

DeferredHandler loopbackShellHandler(std::shared_ptr<CallPool> calls, RequestHandler assets,
                                     PathTest pageOnly, std::shared_ptr<OpenedUrls> opened,
                                     LaunchSecret secret) {
  return [calls = std::move(calls), assets = std::move(assets), pageOnly = std::move(pageOnly),
          opened = std::move(opened),
          secret = std::move(secret)](const HttpRequest& request, const Responder& respond) {
    if (needsSecret(pageOnly, request) && !secret.carriedBy(request)) {
      // Plain text even for the bound calls: the runtime's JSON parse fails on it and the page
      // sees "host answered status 403".
      return respond(
          refuseCaller(request, "missing or wrong shell secret", RefusalForm::PlainText));
    }
    if (request.path == kCallPath && request.method == "POST") {
      return serveCall(*calls, request, respond);
    }
    HttpResponse answer = answerNow(assets, *opened, request);
    if (isPageDocument(pageOnly, request, answer)) {
      setHeader(answer.headers, "Set-Cookie", secret.setCookie());
    }
    respond(std::move(answer));
  };
}

AcceptFilter sameUserConnections() {
  // The user is read once, when the filter is made, and compared with the owner of each
  // connection.
  return [user = ::geteuid()](int socket) {
    Result<uid_t> owner = tcpPeerOwner(socket);
    if (owner && *owner == user) return true;
    std::string reason = owner ? "connection from another user refused"
                               : "connection of an unknown user refused: " + owner.error();
    // Logged before the record, since noteRefusal takes the string by move.
    hostLog("bridge", "loopback shell " + reason);
    noteRefusal(std::move(reason));
    return false;
  };
}

Refusals loopbackRefusals() {
  std::lock_guard lock(refusalsMutex);
  return refusals;
}

}  // namespace lumaro::shell
