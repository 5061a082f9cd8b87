/*
 * Hands the web view an ES module whose three exports all go through send(), which posts one JSON
 * message to the host and turns an error reply into a thrown Error.
 */
#include "webkit_runtime_module.h"

namespace lumaro::shell {

// The reply of the desktop bridge is JSON text: {"result": ...} or {"error": "..."}.
std::string_view webkitRuntimeModule() {
  // The handler name in this text has to equal kScriptHandlerName.
  return R"js(// Page runtime of the desktop program.
const handler = globalThis.webkit?.messageHandlers?.lumaroShell;

async function send(message) {
  if (!handler) throw new Error("host bridge unavailable");
  const reply = JSON.parse(await handler.postMessage(JSON.stringify(message)));
  if (reply.error !== undefined) throw new Error(String(reply.error));
  return reply.result;
}

export async function call(qualifiedName, args) {
  return send({ name: qualifiedName, args: args === undefined ? [] : args });
}

export async function openUrl(url) {
  await send({ openUrl: url });
}

export async function clearSiteStorage() {
  await send({ clearSiteStorage: true });
}
)js";
}

}  // namespace lumaro::shell
