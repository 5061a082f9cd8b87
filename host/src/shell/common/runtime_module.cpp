/*
 * Holds the JavaScript module that the page imports to reach the loopback shell, as one string
 * literal. Its call and openUrl both go through post, which sends JSON and turns an error field, a
 * failing status or an unreadable reply into a rejected promise.
 */
#include "runtime_module.h"

namespace lumaro::shell {

std::string_view loopbackRuntimeModule() {
  // The literal lives as long as the program, so the returned view stays valid.
  return R"js(// Page runtime of the loopback shell.
async function post(path, body) {
  const response = await fetch(new URL(path, import.meta.url), {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
  let reply;
  try {
    reply = await response.json();
  } catch {
    throw new Error(`host answered status ${response.status}`);
  }
  if (reply === null || typeof reply !== "object") {
    throw new Error(`host answered status ${response.status}`);
  }
  if (reply.error !== undefined) throw new Error(String(reply.error));
  if (!response.ok) throw new Error(`host answered status ${response.status}`);
  return reply.result;
}

export async function call(qualifiedName, args) {
  return post("/__shell/call", { name: qualifiedName, args: args === undefined ? [] : args });
}

export async function openUrl(url) {
  await post("/__shell/open-url", { url });
}

// The page's storage here is the browser's own, which the shell has no hold on.
export async function clearSiteStorage() {}
)js";
}

}  // namespace lumaro::shell
