// The footprint benchmark's yardstick: a bare WebKitGTK window showing the
// same embedded web build from the same origin, with no command bridge, no
// scanner and no automation channel. The page therefore runs as it does in a
// browser. A script given with --script runs in the top frame (the benchmark
// uses it to finish the setup and join a Room), and the page's title changes
// are printed on standard output, which is all the benchmark reads back.
//
//   halvane_bare_window [--script FILE]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "assets/asset_table.h"
#include "config/app_config.h"

namespace {

using halvane::assets::embedded_assets;
using halvane::assets::serve_asset;

// Answers each load of the app's own scheme out of the embedded asset table. A request without a
// path is looked up as "/". A failed lookup ends the request with a not-found error carrying the
// table's message, so the page sees a failed load and the window keeps running.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto served = serve_asset(embedded_assets(), path ? path : "/");
  if (!served) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, served.error().message.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto& asset = served.value();
  // g_bytes_new copies the asset, so the stream stays valid when WebKit reads it after this
  // handler has returned and `served` is gone.
  GBytes* bytes = g_bytes_new(asset.bytes.data(), asset.bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset.bytes.size()));
  webkit_uri_scheme_response_set_content_type(response, asset.content_type.c_str());
  // The headers are handed over to the response below, which is why they are not released here,
  // unlike the response and the stream, whose own references are dropped at the end.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset.content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// Runs on each title change. The flush matters because standard output is block-buffered when it
// goes to a file, and the benchmark polls that file while the window is still running.
void on_title(WebKitWebView* view, GParamSpec*, gpointer) {
  const char* title = webkit_web_view_get_title(view);
  std::printf("title: %s\n", title ? title : "");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::string script;
  for (int i = 1; i < argc; ++i) {
    // The flag counts only when a file name follows. A trailing `--script` falls through to the
    // usage text and exit code 2. An empty file leaves `script` empty, and no script is then
    // injected.
    if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc) {
      std::ifstream in(argv[++i]);
      std::stringstream text;
      text << in.rdbuf();
      script = text.str();
    } else {
      std::fprintf(stderr, "usage: halvane_bare_window [--script FILE]\n");
      return 2;
    }
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "halvane_bare_window: cannot open display\n");
    return 1;
  }
  // GLib takes this directory from XDG_DATA_HOME when it is set. The benchmark sets it per run, so
  // site storage and cache start empty each time.
  const char* data_home = g_get_user_data_dir();
  std::string data = std::string(data_home) + "/halvane-bare-window";
  std::string cache = data + "/cache";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                      "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  const char* scheme = halvane::config::kAssetScheme;
  webkit_web_context_register_uri_scheme(context, scheme, on_scheme_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Pages of a custom scheme are not a secure context by default, which would hide some web APIs
  // from them. The CORS registration lets cross-origin requests to the scheme through. Both are
  // set before the first load.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Injection at document end means the DOM is parsed before the script looks for elements. The
  // two null lists leave the script unrestricted by URL.
  if (!script.empty()) {
    WebKitUserScript* user = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, user);
    webkit_user_script_unref(user);
  }
  // The context and the content manager are construct-only properties, so they have to be passed
  // here and cannot be set on the finished view.
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_object_unref(content);
  // Connected before the load starts so that the first title is reported too.
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), nullptr);

  const auto& entry = halvane::config::kWindows[0];
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), entry.title);
  gtk_window_set_default_size(GTK_WINDOW(window), entry.width, entry.height);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  const std::string start = std::string(scheme) + "://" + halvane::config::kAssetHost + "/" + entry.url;
  webkit_web_view_load_uri(view, start.c_str());
  gtk_widget_show_all(window);
  gtk_main();
  g_object_unref(context);
  return 0;
}
