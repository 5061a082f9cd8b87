#include "close_question.h"

#include <utility>

namespace lumaro::shell {
namespace {

// The page answers this at once when its script runs at all.
constexpr const char* kReachable = "typeof window.lumaroMayClose === 'function'";
// The answer may wait for the host's choice in the page's dialog, however long that takes.
constexpr const char* kMayClose = "return (await window.lumaroMayClose()) !== false;";

// The reply's boolean; a failed call (no page, a script error) reads as `fallback`.
bool booleanReply(GObject* view, GAsyncResult* result, bool fallback, bool* cancelled) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  *cancelled = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  g_clear_error(&error);
  if (value == nullptr) return fallback;
  bool answer = jsc_value_is_boolean(value) ? jsc_value_to_boolean(value) != 0 : fallback;
  g_object_unref(value);
  return answer;
}

}  // namespace

CloseQuestion::CloseQuestion(std::chrono::milliseconds answerLimit, std::function<void()> close)
    : answerLimit_(answerLimit), close_(std::move(close)) {}

CloseQuestion::~CloseQuestion() {
  if (deadline_ != 0) g_source_remove(deadline_);
  if (cancellable_) g_cancellable_cancel(cancellable_.get());
}

void CloseQuestion::ask(WebKitWebView* view) {
  if (open_ || allowed_) return;
  open_ = true;
  cancellable_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  deadline_ = g_timeout_add(static_cast<guint>(answerLimit_.count()), onNoAnswer, this);
  webkit_web_view_evaluate_javascript(view, kReachable, -1, nullptr, nullptr, cancellable_.get(),
                                      onReachable, this);
}

void CloseQuestion::onReachable(GObject* view, GAsyncResult* result, gpointer self) {
  bool cancelled = false;
  bool asks = booleanReply(view, result, false, &cancelled);
  if (cancelled) return;  // the question (or its window) is gone
  auto& question = *static_cast<CloseQuestion*>(self);
  // The page's script runs: from here on the answer is the host's, without a time limit.
  if (question.deadline_ != 0) g_source_remove(std::exchange(question.deadline_, 0));
  if (!asks) return question.settle(true);
  webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(view), kMayClose, -1, nullptr,
                                                 nullptr, nullptr, question.cancellable_.get(),
                                                 onAnswer, self);
}

void CloseQuestion::onAnswer(GObject* view, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  bool cancelled = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  g_clear_error(&error);
  if (cancelled) return;
  bool close = value == nullptr || !jsc_value_is_boolean(value) || jsc_value_to_boolean(value);
  if (value != nullptr) g_object_unref(value);
  static_cast<CloseQuestion*>(self)->settle(close);
}

gboolean CloseQuestion::onNoAnswer(gpointer self) {
  auto& question = *static_cast<CloseQuestion*>(self);
  question.deadline_ = 0;
  g_cancellable_cancel(question.cancellable_.get());
  question.settle(true);
  return G_SOURCE_REMOVE;
}

void CloseQuestion::settle(bool close) {
  open_ = false;
  if (deadline_ != 0) g_source_remove(std::exchange(deadline_, 0));
  if (!close) return;
  allowed_ = true;
  close_();
}

}  // namespace lumaro::shell
