// The window benchmark's reference: the smallest WebKitGTK 6.0 program that shows a static page
// in a window of the console's size, the page answered from memory on a custom scheme.
//   static_form PAGE.html
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// Global because the stream made in `answer` reads it in place; it must stay unchanged while the
// application runs.
std::string page;

// The memory stream neither copies nor frees the page. Finishing the request takes its own
// reference to the stream, so the local one is dropped here.
void answer(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(page.data(), page.size(), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(page.size()), "text/html");
  g_object_unref(stream);
}

void activate(GtkApplication* application, gpointer) {
  GtkWidget* window = gtk_application_window_new(application);
  gtk_window_set_title(GTK_WINDOW(window), "static form");
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 960);
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
  webkit_web_view_load_uri(view, "bench://localhost/");
  gtk_window_present(GTK_WINDOW(window));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: static_form PAGE.html\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  page = text.str();
  // An empty file leaves `in` good, hence the second test.
  if (!in || page.empty()) {
    std::cerr << "static_form: cannot read " << argv[1] << "\n";
    return 1;
  }
  // Must precede the load in `activate`; `webkit_web_view_new` uses this same default context.
  webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "bench", answer, nullptr,
                                         nullptr);
  // Non-unique, so a second run opens its own window instead of activating the first process.
  GtkApplication* application =
      gtk_application_new("com.lumaro.bench.staticform", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(application, "activate", G_CALLBACK(activate), nullptr);
  // A count of 1 hides the page argument, which GApplication would otherwise take as a file to
  // open.
  int status = g_application_run(G_APPLICATION(application), 1, argv);
  g_object_unref(application);
  return status;
}
