/*
 * Starts WebKit's asynchronous removal of local storage and reports the outcome through a
 * callback, which travels in a heap-allocated Removal that onCleared frees after calling it.
 */
#include "site_storage.h"

#include <string>

namespace lumaro::shell {
namespace {

struct Removal {
  std::function<void(Status)> done;
};

void onCleared(GObject* source, GAsyncResult* result, gpointer data) {
  auto* removal = static_cast<Removal*>(data);
  GError* error = nullptr;
  Status status;
  if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result,
                                                &error)) {
    std::string message = error != nullptr ? error->message : "unknown error";
    // The message was copied into a std::string above because this frees the error's text.
    g_clear_error(&error);
    status = makeError("cannot clear the stored data: " + message);
  }
  removal->done(status);
  delete removal;
}

}  // namespace

void clearSiteStorage(WebKitWebView* view, std::function<void(Status)> done) {
  WebKitNetworkSession* session = webkit_web_view_get_network_session(view);
  WebKitWebsiteDataManager* manager =
      session != nullptr ? webkit_network_session_get_website_data_manager(session) : nullptr;
  // Here `done` runs before the function returns, so a caller must have its state ready before
  // calling.
  if (manager == nullptr) return done(makeError("no stored data to clear"));
  // A time span of 0 removes everything, however old.
  webkit_website_data_manager_clear(manager, WEBKIT_WEBSITE_DATA_LOCAL_STORAGE, 0, nullptr,
                                    onCleared, new Removal{std::move(done)});
}

}  // namespace lumaro::shell
