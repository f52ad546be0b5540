/*
 * Runs the application's windows on GTK and WebKitGTK: it creates them, serves their pages from
 * embedded assets, answers their script messages and ends the process loop. A page's call arrives
 * as a script message, is held as a pending reply, goes through handle_page_call, and is answered
 * on the main thread even when the work was done elsewhere. The windows share one Impl, which owns
 * the web contexts, the exit state and the optional automation channel. The shell must be
 * constructed on the thread that later calls run(), since the main queue is bound in the
 * constructor. Each Window record serves as signal data, so it stays allocated after its widget is
 * destroyed, until the main loop has ended.
 */
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "bridge/bridge_message.h"
#include "bridge/bridge_script.h"
#include "bridge/child_process.h"
#include "bridge/local_core.h"
#include "bridge/main_queue.h"
#include "bridge/page_bridge.h"
#include "bridge/page_policy.h"
#include "bridge/page_replies.h"
#include "bridge/url_opener.h"
#include "config/app_config.h"
#include "shell/web_shell.h"

namespace halvane::shell {

namespace {

// Declared early because Impl holds Window records and each Window points back to its Impl.
struct Window;

// Never destroyed: workers may still post while the program ends.
MainQueue& main_queue() {
  static MainQueue* queue = new MainQueue([] {
    // An idle source, not g_main_context_invoke: that runs the function on
    // the calling thread whenever the main thread is between iterations.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer) -> gboolean {
          // One idle source handles one wake-up: it drains the queue on the main loop's thread and
          // then removes itself.
          main_queue().drain();
          return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
  });
  return *queue;
}

// At once on the main thread, else queued for it.
void run_on_main(std::function<void()> fn) { main_queue().post(std::move(fn)); }

// The secret a window's bridge script sends with every call; fresh per window.
std::string random_token() {
  unsigned char bytes[32] = {};
  std::ifstream in("/dev/urandom", std::ios::binary);
  // A short or failed read stops the program, so no window is ever created with a token made from
  // the zeroed buffer.
  if (!in.read(reinterpret_cast<char*>(bytes), sizeof bytes)) {
    std::fprintf(stderr, "halvane-desktop: cannot read /dev/urandom\n");
    std::abort();
  }
  // The length is passed explicitly because random bytes may include zero, which would end a C
  // string early.
  return bridge_token_text(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

// One script message's reply and the JavaScript context it is answered in.
// Main thread only: PageReplies makes sure of it.
class ScriptReply final : public PageReply {
 public:
  // Takes its own reference on both objects, since a command may finish long after the signal
  // handler that delivered them has returned. The destructor gives both back, answered or not.
  ScriptReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply_(webkit_script_message_reply_ref(r)), context_(JSC_CONTEXT(g_object_ref(c))) {}
  ~ScriptReply() override {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  ScriptReply(const ScriptReply&) = delete;
  ScriptReply& operator=(const ScriptReply&) = delete;

  void answer(const Reply& r) override {
    const std::string text = page_reply_text(r);
    JSCValue* value = jsc_value_new_string(context_, text.c_str());
    // The reply takes what it needs from the value, so the local reference is dropped right after.
    // Failures travel this way too: the script gets text and decides from its content whether to
    // resolve or reject.
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

}  // namespace

struct WebShell::Impl {
  WebShell* self = nullptr;
  ShellBuilder builder;
  Runtime runtime;
  // Keyed by data folder, so windows with the same folder share one context. The map owns one
  // reference to each, released at the end of run().
  std::map<std::string, WebKitWebContext*> contexts;
  // Records stay here after their window is closed, with a null window pointer; run() clears them
  // once the main loop is over.
  std::vector<std::unique_ptr<Window>> windows;
  int exit_code = 0;
  // Set before windows are closed by the program, so that their destroy handlers leave the main
  // loop alone.
  bool quitting = false;
  std::string page_policy;                       // the Content-Security-Policy of the asset scheme
  std::vector<std::string> refused_navigations;  // kept in automation runs only
  GtkWidget* open_dialog = nullptr;              // the script dialog on screen, if any
  std::string automation_input;                  // the test's lines not yet read whole

  void automation_line(const std::string& line);

  WebKitWebContext* context_for(const std::filesystem::path& data_dir);
  void close_all();
};

namespace {

struct Window {
  WebShell::Impl* impl = nullptr;
  std::string label;
  std::string token;
  // Null once the widget has been destroyed; close_all and the count of remaining windows both
  // rely on this.
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  DispatchServices services;
  // Read on other threads by the progress channels.
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
  PageReplies replies{run_on_main};
};

// The page's reply to this message, held by the window's replies.
Responder hold_reply(Window* w, JSCValue* value, WebKitScriptMessageReply* reply) {
  return w->replies.hold(std::make_unique<ScriptReply>(reply, jsc_value_get_context(value)));
}

// Turns one message from the bridge into a dispatched command. The reply is held before the text
// is read, so text that is later refused can still be answered. The page's address is taken from
// the view at the time of the call and passed on with the window's token, as handle_page_call
// checks the caller. Returning TRUE tells WebKit that the message is handled, even if the answer
// comes later.
gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* w = static_cast<Window*>(data);
  Responder respond = hold_reply(w, value, reply);
  char* raw = jsc_value_to_string(value);
  std::string text = raw ? raw : "";
  g_free(raw);
  const char* uri = webkit_web_view_get_uri(w->view);
  handle_page_call(text, w->token, uri ? uri : "", w->impl->self->context().access, w->services, respond);
  return TRUE;
}

// Decides where a window may go. New-window requests are dropped, and a navigation must lead to a
// page that the access policy counts as the application's own. Returning TRUE means the decision
// was made here; FALSE leaves it to WebKit's default, as for an accepted navigation or a response
// check.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* w = static_cast<Window*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!is_app_page(w->impl->self->context().access, uri ? uri : "")) {
      std::fprintf(stderr, "halvane-desktop: navigation refused: %s\n", uri ? uri : "");
      // Recorded only when a test can ask for the list through the refused-navigations op.
      if (w->impl->builder.automation) w->impl->refused_navigations.push_back(uri ? uri : "");
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

// A null result means no new view, so a script's window.open gets no window.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

const char* script_dialog_kind(WebKitScriptDialogType type) {
  switch (type) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      return "alert";
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      return "confirm";
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      return "prompt";
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      return "before-unload";
  }
  return "";
}

// The page's alert, confirm and prompt in a dialog of ours: the engine's
// own is titled with the page's address. No nested main loop: the page
// gets its answer when the user gives it.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* w = static_cast<Window*>(data);
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  const bool alert = type == WEBKIT_SCRIPT_DIALOG_ALERT;
  const std::string& title = w->impl->self->context().product_name;
  const char* message = webkit_script_dialog_get_message(dialog);
  // The message goes in as an argument to "%s", not as the format itself: a page's text such as
  // "100%" must not be read as a printf pattern.
  GtkWidget* box = gtk_message_dialog_new(
      GTK_WINDOW(w->window), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      alert ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION, alert ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL, "%s",
      message ? message : "");
  gtk_window_set_title(GTK_WINDOW(box), title.c_str());
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  GtkWidget* entry = nullptr;
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    entry = gtk_entry_new();
    const char* initial = webkit_script_dialog_prompt_get_default_text(dialog);
    gtk_entry_set_text(GTK_ENTRY(entry), initial ? initial : "");
    // Enter in the text field triggers the default response, which was set to OK above.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))), entry);
  }
  // What the response handler needs after this function has returned. It is allocated per dialog
  // and freed by the closure's destroy function, not by the handler, because a dialog that goes
  // with its parent window never gets a response.
  struct Open {
    WebKitScriptDialog* dialog;
    GtkWidget* box;
    GtkWidget* entry;
    WebShell::Impl* impl;
  };
  g_signal_connect_data(
      box, "response", G_CALLBACK(+[](GtkDialog* shown, gint response, gpointer user) {
        auto* open = static_cast<Open*>(user);
        // Anything but OK counts as a refusal, including closing the dialog from its title bar.
        const bool ok = response == GTK_RESPONSE_OK;
        switch (webkit_script_dialog_get_dialog_type(open->dialog)) {
          case WEBKIT_SCRIPT_DIALOG_CONFIRM:
          case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(open->dialog, ok);
            break;
          case WEBKIT_SCRIPT_DIALOG_PROMPT:
            // On cancel no text is set, which keeps a cancelled prompt distinct from an empty
            // answer.
            if (ok) webkit_script_dialog_prompt_set_text(open->dialog, gtk_entry_get_text(GTK_ENTRY(open->entry)));
            break;
          case WEBKIT_SCRIPT_DIALOG_ALERT:
            break;
        }
        // Because a reference was taken, WebKit waits for this call before the page's script
        // continues. The answer must therefore be set first.
        webkit_script_dialog_close(open->dialog);
        gtk_widget_destroy(GTK_WIDGET(shown));
      }),
      new Open{webkit_script_dialog_ref(dialog), box, entry, w->impl},
      // When the dialog goes, answered or with its window.
      +[](gpointer user, GClosure*) {
        auto* open = static_cast<Open*>(user);
        // Another window may have opened a newer dialog meanwhile. If A opened and then B,
        // open_dialog is B, and A's end must not clear it.
        if (open->impl->open_dialog == open->box) open->impl->open_dialog = nullptr;
        webkit_script_dialog_unref(open->dialog);
        delete open;
      },
      G_CONNECT_DEFAULT);
  w->impl->open_dialog = box;
  gtk_widget_show_all(box);
  if (w->impl->builder.automation) {
    // The test sees the dialog as the user would and answers it in their place.
    w->impl->builder.automation->send({{"op", "script-dialog"},
                                       {"kind", script_dialog_kind(type)},
                                       {"title", gtk_window_get_title(GTK_WINDOW(box))},
                                       {"message", message ? message : ""}});
  }
  return TRUE;
}

// Serves one request of the asset scheme. The address must belong to the scheme and host of the
// application, then the path is looked up in the embedded assets; a miss at either step finishes
// the request with a not-found error. A hit is sent with status 200, its content type and the page
// policy.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<WebShell::Impl*>(data);
  const AppContext& c = impl->self->context();
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // A policy with a single origin, built from scheme and host. The window's wider access list is
  // not used here, since this handler can serve only embedded files.
  AccessPolicy own{{c.asset_scheme + "://" + c.asset_host}};
  if (!is_app_page(own, uri ? uri : "")) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto served = assets::serve_asset(*c.assets, path ? path : "/");
  if (!served) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, served.error().message.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto& asset = served.value();
  const auto size = static_cast<gint64>(asset.bytes.size());
  // g_bytes_new copies the data, so the stream can be read after the served asset has gone out of
  // scope.
  GBytes* bytes = g_bytes_new(asset.bytes.data(), asset.bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_content_type(response, asset.content_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  // Pages see the type in the response headers too (fetch, module loading).
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset.content_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", impl->page_policy.c_str());
  // The response takes ownership of the headers, so they are not released here, unlike response
  // and stream.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// A snapshot's PNG bytes, gathered in memory: they travel over the channel.
cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Messages of the window tests' script, in automation runs only.
gboolean on_automation_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer data) {
  auto* w = static_cast<Window*>(data);
  AutomationChannel& channel = *w->impl->builder.automation;
  Responder respond = hold_reply(w, value, reply);
  char* raw = jsc_value_to_string(value);
  // With exceptions switched off, bad JSON yields a discarded value that is not an object. op then
  // stays empty and the message ends at the unknown-op answer, so the value() calls below only
  // ever see an object.
  nlohmann::json message = nlohmann::json::parse(raw ? raw : "", nullptr, false);
  g_free(raw);
  std::string op = message.is_object() && message.contains("op") && message["op"].is_string()
                       ? message["op"].get<std::string>()
                       : "";
  auto sent = [w, respond](bool ok) {
    if (ok) {
      respond(Reply::success(true));
      return;
    }
    // Answer first: on the main thread request_exit closes the windows at once, and closing clears
    // the held replies.
    respond(Reply::failure("automation channel closed"));
    w->impl->self->request_exit(1);
  };
  if (op == "log") {
    sent(channel.send({{"op", "log"}, {"text", message.value("text", std::string())}}));
  } else if (op == "snapshot") {
    struct Shot {
      Window* w;
      Responder respond;
      std::string name;
      std::shared_ptr<std::atomic<bool>> alive;
    };
    // Shares ownership of the alive flag, because the window may close while the snapshot is being
    // made. The callback takes the record over in a unique_ptr, so every return path frees it.
    auto* shot = new Shot{w, respond, message.value("name", std::string()), w->alive};
    webkit_web_view_get_snapshot(
        w->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer user) {
          std::unique_ptr<Shot> s(static_cast<Shot*>(user));
          GError* error = nullptr;
          cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (!surface) {
            s->respond(Reply::failure(error ? error->message : "snapshot failed"));
            if (error) g_error_free(error);
            return;
          }
          std::string png;
          auto rc = cairo_surface_write_to_png_stream(surface, append_png, &png);
          cairo_surface_destroy(surface);
          if (rc != CAIRO_STATUS_SUCCESS) {
            s->respond(Reply::failure("png encoding failed"));
            return;
          }
          // From here on the Window is used, which is allowed only while it is alive; the failure
          // paths above touch nothing but the responder.
          if (!*s->alive) return;
          AutomationChannel& c = *s->w->impl->builder.automation;
          // The image passes through hex_bytes because a JSON string must be valid UTF-8, and a
          // PNG already breaks that with its first byte, 0x89.
          bool ok = c.send({{"op", "snapshot"}, {"name", s->name}, {"png", hex_bytes(png)}});
          if (ok) {
            s->respond(Reply::success(true));
          } else {
            s->respond(Reply::failure("automation channel closed"));
            s->w->impl->self->request_exit(1);
          }
        },
        shot);
  } else if (op == "exit") {
    // The reply goes out before the exit, which would otherwise clear it unanswered.
    respond(Reply::success(true));
    w->impl->self->request_exit(message.value("code", 0));
  } else if (op == "window-size") {
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(w->window), &width, &height);
    respond(Reply::success(nlohmann::json{{"width", width}, {"height", height}}));
  } else if (op == "refused-navigations") {
    respond(Reply::success(w->impl->refused_navigations));
  } else if (op == "resize") {
    // GTK needs positive sizes, so a missing value becomes 1. A message with only width 900 asks
    // for 900 by 1, and the window's minimum size then raises the height.
    gtk_window_resize(GTK_WINDOW(w->window), message.value("width", 1), message.value("height", 1));
    respond(Reply::success(true));
  } else {
    respond(Reply::failure("unknown automation op"));
  }
  return TRUE;
}

// The application icon from the embedded build, when it has one.
void set_window_icon(GtkWindow* window, const assets::AssetTable& table) {
  auto png = table.lookup("/icons/app-192.png");
  if (!png) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png->data()), png->size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    // The loader owns the icon and the window takes its own reference, so releasing the loader
    // below does not remove the icon.
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(window, icon);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
}

}  // namespace

// Finds or creates the web context of a data folder. For a folder /d the storage goes to /d and
// the cache to /d/cache. The scheme handler gets this Impl as its data, so the Impl must outlive
// the context.
WebKitWebContext* WebShell::Impl::context_for(const std::filesystem::path& data_dir) {
  auto key = data_dir.string();
  if (auto it = contexts.find(key); it != contexts.end()) return it->second;
  // The folder itself holds the web storage, as the default web-view data
  // folder of the application does; its cache goes below it.
  const std::string data = data_dir.string();
  const std::string cache = (data_dir / "cache").string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                      "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  const AppContext& c = self->context();
  webkit_web_context_register_uri_scheme(context, c.asset_scheme.c_str(), on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Pages of a custom scheme count as secure only when registered so; the next call lets the
  // scheme take part in CORS requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, c.asset_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, c.asset_scheme.c_str());
  contexts[key] = context;
  return context;
}

// What the test asks of the program itself: answering the dialog on screen.
void WebShell::Impl::automation_line(const std::string& line) {
  nlohmann::json m = nlohmann::json::parse(line, nullptr, false);
  // Lines that are not JSON objects, other ops, and an answer with no dialog open are dropped
  // silently.
  if (!m.is_object() || m.value("op", std::string()) != "answer-dialog" || !open_dialog) return;
  // Runs the dialog's response handler as if a button had been pressed. Without a "confirmed"
  // field the answer is cancel.
  gtk_dialog_response(GTK_DIALOG(open_dialog), m.value("confirmed", false) ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL);
}

// Destroying a widget runs its destroy handler, which nulls the pointer but leaves the vector as
// it is, so the loop stays valid and a second call skips closed windows.
void WebShell::Impl::close_all() {
  for (auto& w : windows) {
    if (w->window) gtk_widget_destroy(w->window);
  }
}

WebShell::WebShell(ShellBuilder builder, AppContext context)
    : impl_(std::make_unique<Impl>()), context_(std::move(context)) {
  // Must happen on the GTK thread, before work is posted: the queue uses it to tell a call on the
  // main thread from one that has to wait.
  main_queue().bind_to_this_thread();
  impl_->self = this;
  impl_->builder = std::move(builder);
  // Reads the member context_, because the parameter has already been moved from.
  impl_->page_policy = app_page_policy(context_);
}

// Defined here, where Impl is complete, as unique_ptr needs the full type to delete it.
WebShell::~WebShell() = default;

std::optional<std::filesystem::path> WebShell::user_data_root() const {
  const char* dir = g_get_user_data_dir();
  if (!dir || !*dir) return std::nullopt;
  return std::filesystem::path(dir);
}

std::optional<std::filesystem::path> WebShell::local_data_dir() const {
  auto root = user_data_root();
  if (!root) return std::nullopt;
  // With root /data and identifier app.example the result is /data/app.example.
  return *root / context_.identifier;
}

// May be called from any thread, since the work runs on the main one. The lambda keeps a plain
// pointer, so the shell must still exist when it runs.
void WebShell::request_exit(int code) {
  Impl* impl = impl_.get();
  run_on_main([impl, code] {
    impl->exit_code = code;
    impl->quitting = true;
    impl->close_all();
    gtk_main_quit();
  });
}

// Creates one window and loads its page. It returns an empty optional on success and an error text
// on failure. The order matters: scripts and message handlers go into the content manager first,
// then the view is made with it, then the signals and services are set, and the page is loaded
// last.
std::optional<std::string> WebShell::create_window(const WindowEntry& entry,
                                                   const std::optional<std::filesystem::path>& data_dir) {
  auto folder = data_dir ? data_dir : local_data_dir();
  // Checked before anything is created, so this return has nothing to release.
  if (!folder) return std::string("unknown path");
  auto w = std::make_unique<Window>();
  w->impl = impl_.get();
  w->label = entry.label;

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  w->token = random_token();
  WebKitUserScript* page =
      webkit_user_script_new(bridge_page_script(context_.bridge_global).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, page);
  webkit_user_script_unref(page);
  // Only this script receives the token. It runs in a script world of its own, whose variables the
  // page's scripts cannot read.
  WebKitUserScript* relay =
      webkit_user_script_new_for_world(bridge_world_script(w->token).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, relay);
  webkit_user_script_unref(relay);
  // Registered in the bridge's world only: page scripts, in any frame, see no
  // such handler.
  g_signal_connect(content, "script-message-with-reply-received::halvane", G_CALLBACK(on_script_message), w.get());
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler, kBridgeWorld);
  if (impl_->builder.automation) {
    // Every frame: tests act from child frames too.
    WebKitUserScript* test =
        webkit_user_script_new(impl_->builder.automation->script().c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, test);
    webkit_user_script_unref(test);
    g_signal_connect(content, "script-message-with-reply-received::halvaneAutomation",
                     G_CALLBACK(on_automation_message), w.get());
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "halvaneAutomation", nullptr);
  }

  WebKitWebContext* web_context = impl_->context_for(*folder);
  // The context and the content manager can be given only at construction, hence g_object_new. The
  // view keeps its own reference to the manager.
  w->view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", content, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(w->view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  g_signal_connect(w->view, "decide-policy", G_CALLBACK(on_decide_policy), w.get());
  g_signal_connect(w->view, "create", G_CALLBACK(on_create), w.get());
  g_signal_connect(w->view, "script-dialog", G_CALLBACK(on_script_dialog), w.get());

  w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w->window), entry.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(w->window), entry.width, entry.height);
  GdkGeometry hints{};
  hints.min_width = entry.min_width;
  hints.min_height = entry.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(w->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  set_window_icon(GTK_WINDOW(w->window), *context_.assets);
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
  // Runs when the user closes the window as well as when close_all does.
  g_signal_connect(w->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* win = static_cast<Window*>(data);
                     win->window = nullptr;
                     *win->alive = false;
                     // The page is gone: its unanswered replies go with it, here on the main thread.
                     win->replies.clear();
                     bool any = false;
                     for (auto& other : win->impl->windows) any = any || other->window != nullptr;
                     // With two windows open, closing the first leaves the loop running and
                     // closing the second ends it. During a program exit request_exit ends the
                     // loop itself, so a second quit is avoided.
                     if (!any && !win->impl->quitting) gtk_main_quit();
                   }),
                   w.get());

  // Commands of this window; progress channels deliver to its page.
  Impl* impl = impl_.get();
  WebKitWebView* view = w->view;
  std::shared_ptr<std::atomic<bool>> alive = w->alive;
  w->services = window_services(
      impl->runtime, impl->builder.updater.get(), alive, run_on_main, [view](const std::string& script) {
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
      });

  webkit_web_view_load_uri(w->view, window_start_address(context_, entry).c_str());
  gtk_widget_show_all(w->window);
  // Moving the unique_ptr does not move the Window, so the pointers given to the signal handlers
  // stay valid.
  impl_->windows.push_back(std::move(w));
  return std::nullopt;
}

// Opens the windows, runs the main loop until it is told to quit, then tears down. It returns 1 if
// the display or start-up fails, otherwise the stored exit code.
int WebShell::run() {
  // gtk_init would end the process by itself without a display; this form lets the caller receive
  // the code.
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "error while running Halvane desktop shell: cannot open display\n");
    return 1;
  }
  auto failure = start_up_failure(
      context_, [this](const WindowEntry& entry) { return create_window(entry, std::nullopt); },
      impl_->builder.setup ? std::function<Result<Ok>()>([this] { return impl_->builder.setup(*this); }) : nullptr);
  if (failure) {
    std::fprintf(stderr, "%s\n", failure->c_str());
    // No main loop runs yet, so the destroy handlers must not try to quit one.
    impl_->quitting = true;
    impl_->close_all();
    return 1;
  }
  if (impl_->builder.automation) {
    // The program ends with the test that drives it.
    g_unix_fd_add(
        impl_->builder.automation->fd(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        +[](gint fd, GIOCondition, gpointer data) -> gboolean {
          auto* shell = static_cast<WebShell*>(data);
          char buf[4096];
          ssize_t n = ::read(fd, buf, sizeof buf);
          if (n > 0) {
            std::string& input = shell->impl_->automation_input;
            input.append(buf, static_cast<size_t>(n));
            // A read may end in the middle of a line. With "A\nB\nC" in the buffer, A and B are
            // handled and C waits for the rest.
            for (size_t lf; (lf = input.find('\n')) != std::string::npos; input.erase(0, lf + 1)) {
              shell->impl_->automation_line(input.substr(0, lf));
            }
            return G_SOURCE_CONTINUE;
          }
          // Zero means the test closed its end, a negative value that the read failed; both end
          // the program with 1.
          std::fprintf(stderr, "halvane-desktop: automation channel closed\n");
          shell->request_exit(1);
          return G_SOURCE_REMOVE;
        },
        this);
  }
  gtk_main();
  // Let the web processes write out storage before the contexts go.
  impl_->windows.clear();
  // Views and windows are gone by now, so the map's references can be dropped. The events still
  // pending are then handled without blocking.
  for (auto& [key, context] : impl_->contexts) g_object_unref(context);
  impl_->contexts.clear();
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  // Stays 0 when the user simply closes the last window; only request_exit changes it.
  return impl_->exit_code;
}

}  // namespace halvane::shell
