// Closing the window asks the page first: a page that broadcasts a running game answers in its
// own dialog whether the host really wants to leave. A page that does not answer in time (a hung
// web process) or that cannot be asked is closed all the same.
#pragma once

#include <gio/gio.h>
#include <webkit/webkit.h>

#include <chrono>
#include <functional>

#include "gobject_ptr.h"

namespace lumaro::shell {

class CloseQuestion {
 public:
  // `close` runs on the main thread once the window may close.
  CloseQuestion(std::chrono::milliseconds answerLimit, std::function<void()> close);
  ~CloseQuestion();
  CloseQuestion(const CloseQuestion&) = delete;
  CloseQuestion& operator=(const CloseQuestion&) = delete;

  // True once the window may close; the window's close request then goes through.
  bool allowed() const { return allowed_; }
  // Asks the page shown in `view`; a question already open is not asked twice.
  void ask(WebKitWebView* view);

 private:
  static void onReachable(GObject* view, GAsyncResult* result, gpointer self);
  static void onAnswer(GObject* view, GAsyncResult* result, gpointer self);
  static gboolean onNoAnswer(gpointer self);
  void settle(bool close);

  std::chrono::milliseconds answerLimit_;
  std::function<void()> close_;
  GObjectPtr<GCancellable> cancellable_;
  guint deadline_ = 0;
  bool open_ = false;
  bool allowed_ = false;
};

}  // namespace lumaro::shell
