/*
 * Takes the page's script messages and gives each an answer through the reply object that comes
 * with it. onMessage first checks that the view shows the app origin, then opens a URL on the
 * spot, starts an asynchronous storage removal, or hands a bound call to the call pool. A
 * PendingReply follows the message along whichever path it takes, is sent once and then freed. The
 * Bridge holding the environment is shared by all messages of one attached view and lives as long
 * as the signal connection.
 */
#include "script_bridge.h"

#include <nlohmann/json.hpp>

#include "app_origin.h"
#include "bound_call.h"
#include "gobject_ptr.h"
#include "host_log.h"
#include "site_storage.h"
#include "task_threads.h"
#include "webkit_runtime_module.h"

namespace lumaro::shell {
namespace {

struct Bridge {
  BridgeEnvironment environment;
  // Weak, because the view holds the content manager whose signal owns this bridge; a strong
  // reference would form a cycle.
  GWeakRef view;
};

void destroyBridge(gpointer data, GClosure*) {
  auto* bridge = static_cast<Bridge*>(data);
  // Must come before the delete: GObject keeps the address of an active GWeakRef and would write
  // to freed memory when the view goes.
  g_weak_ref_clear(&bridge->view);
  delete bridge;
}

// Owns a pending reply and the JavaScript context its value is made in.
class PendingReply {
 public:
  // Takes its own reference on the reply, since an answer may be given long after the signal
  // handler has returned.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)),
        context_(GObjectPtr<JSCContext>::share(context)) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() { webkit_script_message_reply_unref(reply_); }

  void send(const CallReply& reply) {
    auto value = GObjectPtr<JSCValue>::adopt(
        jsc_value_new_string(context_.get(), jsonText(reply.payload).c_str()));
    webkit_script_message_reply_return_value(reply_, value.get());
  }

 private:
  WebKitScriptMessageReply* reply_;
  GObjectPtr<JSCContext> context_;
};

bool viewOnAppOrigin(Bridge& bridge) {
  auto view =
      GObjectPtr<WebKitWebView>::adopt(static_cast<WebKitWebView*>(g_weak_ref_get(&bridge.view)));
  // The weak reference yields null once the view is gone, which counts as being off the app
  // origin.
  if (!view) return false;
  const char* uri = webkit_web_view_get_uri(view.get());
  return uri != nullptr && isOnAppOrigin(uri);
}

CallReply openUrl(Bridge& bridge, const nlohmann::json& url) {
  if (!url.is_string()) return failedReply("invalid open request: missing url");
  const std::string& text = url.get_ref<const std::string&>();
  if (Status checked = checkOpenableUrl(text); !checked) return failedReply(checked.error());
  if (Status opened = bridge.environment.openExternal(text); !opened) {
    return failedReply(opened.error());
  }
  return CallReply{false, nlohmann::json{{"result", nullptr}}};
}

// Replies once the view's stored data is gone; the reply waits on the main thread.
void clearStorage(Bridge& bridge, std::unique_ptr<PendingReply> pending) {
  auto view =
      GObjectPtr<WebKitWebView>::adopt(static_cast<WebKitWebView*>(g_weak_ref_get(&bridge.view)));
  if (!view) return pending->send(failedReply("host bridge refused for this page"));
  // std::function needs a copyable callable, so the unique_ptr is released to a raw pointer. The
  // callback must therefore run exactly once: it both sends and frees the reply.
  clearSiteStorage(view.get(), [waiting = pending.release()](Status cleared) {
    waiting->send(cleared ? CallReply{false, nlohmann::json{{"result", nullptr}}}
                          : failedReply(cleared.error()));
    delete waiting;
  });
}

gboolean onMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                   gpointer data) {
  Bridge& bridge = *static_cast<Bridge*>(data);
  auto pending = std::make_unique<PendingReply>(reply, jsc_value_get_context(value));
  if (!viewOnAppOrigin(bridge)) {
    hostLog("bridge", "refused a call from a page off the app origin");
    pending->send(failedReply("host bridge refused for this page"));
    // TRUE tells WebKit that the message is handled, so refusals return it as well as calls whose
    // reply comes later.
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    pending->send(failedReply("invalid call request"));
    return TRUE;
  }
  char* raw = jsc_value_to_string(value);
  std::string text = raw != nullptr ? raw : "";
  g_free(raw);

  nlohmann::json message = parsePageMessage(text);
  // Tested before the bound call form: a message with both "openUrl" and "name" opens the address
  // and calls nothing.
  if (message.is_object() && message.contains("openUrl")) {
    pending->send(openUrl(bridge, message["openUrl"]));
    return TRUE;
  }
  if (message.is_object() && message.contains("clearSiteStorage")) {
    clearStorage(bridge, std::move(pending));
    return TRUE;
  }
  Result<CallRequest> call = callRequestFrom(std::move(message));
  if (!call) {
    pending->send(failedReply(call.error()));
    return TRUE;
  }
  // The reply and its context are GObjects of the main thread: the worker only carries the
  // pointer, and the completion, which runs on the main thread, sends and frees it.
  PendingReply* waiting = pending.release();
  bridge.environment.calls->submit(std::move(call).value(), [waiting](CallReply reply) {
    runOnMain([waiting, reply = std::move(reply)] {
      waiting->send(reply);
      delete waiting;
    });
  });
  return TRUE;
}

}  // namespace

void attachScriptBridge(WebKitWebView* view, WebKitUserContentManager* manager,
                        BridgeEnvironment environment) {
  auto* bridge = new Bridge{std::move(environment), {}};
  // Initialised in place on the heap, as a GWeakRef must not be copied or moved afterwards.
  g_weak_ref_init(&bridge->view, view);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager, kScriptHandlerName, nullptr);
  std::string signal = std::string("script-message-with-reply-received::") + kScriptHandlerName;
  // destroyBridge runs when the handler is disconnected or the manager is finalised, and frees the
  // bridge then.
  g_signal_connect_data(manager, signal.c_str(), G_CALLBACK(onMessage), bridge, destroyBridge,
                        GConnectFlags(0));
}

}  // namespace lumaro::shell
