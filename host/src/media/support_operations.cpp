/*
 * Adds three operations to the caller's table, each taking the page's positional JSON arguments
 * and giving JSON or an error. Two check what the page reports and turn it into host log lines,
 * passing its free text through logSafeText. The third takes the export folder and the installed
 * log as they are at that moment and has an archive written from them.
 */
#include "support_operations.h"

#include <cmath>
#include <ctime>

#include "bound_arguments.h"
#include "diagnostics_archive.h"
#include "host_log.h"

namespace lumaro {

namespace {

using nlohmann::json;

// What the page may report of a sign-in: success, a refusal by the service (wrong password,
// disabled account), no answer (network), or an answer it could not read.
bool knownSignInOutcome(const std::string& outcome) {
  return outcome == "success" || outcome == "refused" || outcome == "unreachable" ||
         outcome == "invalid";
}

Result<json> recordSignIn(const json& args) {
  const std::string name = "RecordSignIn";
  const json& list = *TRY(argumentsOf(name, args, 2));
  std::string outcome = TRY(stringArgument(name, list, 0, "outcome"));
  std::string message = TRY(stringArgument(name, list, 1, "message"));
  if (!knownSignInOutcome(outcome)) return makeError("unknown sign-in outcome");
  // The outcome goes in as it came, since the check above leaves only four fixed words; the
  // message is free text and is limited to 300. An empty message also drops the colon, giving
  // "refused" rather than "refused: ".
  hostLog("sign-in", message.empty() ? outcome : outcome + ": " + logSafeText(message, 300));
  return json(nullptr);
}

// "HH:MM:SS" of the page's milliseconds since the epoch, in local time.
std::string clockTime(double millis) {
  // The cast drops the fraction, so 1999 gives second 1. It needs a finite value that fits time_t;
  // sessionLogLine holds it to 0 to 1e14 milliseconds, at most 1e11 seconds.
  std::time_t seconds = static_cast<std::time_t>(millis / 1000);
  std::tm local{};
  // Fills a local tm, where localtime would share one static buffer between threads.
  localtime_r(&seconds, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

// "<time> <kind>: <text>" of one entry {"at", "kind", "text"}.
Result<std::string> sessionLogLine(const json& entry) {
  if (!entry.is_object()) return makeError("session log entries must be objects");
  auto at = entry.find("at");
  auto kind = entry.find("kind");
  auto text = entry.find("text");
  // The order counts: an iterator is compared with end() before it is followed, and the type is
  // tested before get, which throws on a value of another type.
  if (at == entry.end() || !at->is_number() || !std::isfinite(at->get<double>()) ||
      at->get<double>() < 0 || at->get<double>() > 1e14 || kind == entry.end() ||
      !kind->is_string() || text == entry.end() || !text->is_string()) {
    return makeError("session log entries need at, kind and text");
  }
  return clockTime(at->get<double>()) + " " + logSafeText(kind->get<std::string>(), 16) + ": " +
         logSafeText(text->get<std::string>(), kMaxSessionLogTextBytes);
}

Result<json> appendSessionLog(const json& args) {
  const std::string name = "AppendSessionLog";
  const json& list = *TRY(argumentsOf(name, args, 2));
  int64_t sessionId = TRY(int64Argument(name, list, 0, "sessionId"));
  const json& entries = list[1];
  if (!entries.is_array())
    return makeError("second argument of AppendSessionLog (entries) must be a list");
  if (entries.size() > kMaxSessionLogEntries) return makeError("too many session log entries");
  std::vector<std::string> lines;
  // Every line is built before the first is logged, so one bad entry fails the call with nothing
  // written.
  for (const json& entry : entries) lines.push_back(TRY(sessionLogLine(entry)));
  std::string topic = "session " + std::to_string(sessionId);
  for (const std::string& line : lines) hostLog(topic, line);
  return json(nullptr);
}

}  // namespace

void bindSupportOperations(BoundOperations& bound, SupportSettings settings) {
  bound[qualifiedOperation("RecordSignIn")] = recordSignIn;
  bound[qualifiedOperation("AppendSessionLog")] = appendSessionLog;
  bound[qualifiedOperation("ExportDiagnostics")] = [settings](const json& args) -> Result<json> {
    const std::string name = "ExportDiagnostics";
    const json& list = *TRY(argumentsOf(name, args, 1));
    std::string pageVersion = TRY(stringArgument(name, list, 0, "pageVersion"));
    std::string folder = TRY(settings.exportFolder());
    // This reference keeps the log alive while the archive is written through the raw pointer.
    std::shared_ptr<HostLog> log = installedHostLog();
    DiagnosticsAbout about{settings.programVersion, settings.buildConfiguration, pageVersion};
    Result<std::string> path =
        writeDiagnosticsArchive(folder, about, log.get(), std::time(nullptr));
    if (!path) {
      hostLog("diagnostics", "export failed: " + path.error());
      return std::move(path).takeError();
    }
    hostLog("diagnostics", "exported " + *path);
    return json{{"path", *path}, {"folderUrl", fileUrl(folder)}};
  };
}

}  // namespace lumaro
