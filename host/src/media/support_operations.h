// Operations the page calls for support: the sign-in outcomes and the session event logs it
// reports, written to the host log, and the export of the diagnostics archive.
#pragma once

#include <functional>
#include <string>

#include "bound_operations.h"
#include "result.h"

namespace lumaro {

struct SupportSettings {
  std::string programVersion;
  std::string buildConfiguration;
  // The folder the archive is written to, asked at each export.
  std::function<Result<std::string>()> exportFolder;
};

// Entries of one AppendSessionLog call, and the bytes of one entry's text.
inline constexpr size_t kMaxSessionLogEntries = 200;
inline constexpr size_t kMaxSessionLogTextBytes = 1000;

// Binds RecordSignIn(outcome, message), AppendSessionLog(sessionId, entries) and
// ExportDiagnostics(pageVersion) -> {"path", "folderUrl"}.
void bindSupportOperations(BoundOperations& bound, SupportSettings settings);

}  // namespace lumaro
