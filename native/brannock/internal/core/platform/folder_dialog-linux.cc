// The GTK 3 folder chooser. GTK is loaded with dlopen when the dialog is first
// needed, so the other commands neither load it nor need a display.

#include <dlfcn.h>
#include <gtk/gtk.h>

#include "core/fs/windows_path.h"
#include "core/platform/linux_platform.h"

namespace brannock::platform {

namespace {

// GTK's entry points, filled in at run time. decltype takes only the types from the headers, so
// the program has no link-time need for the library.
struct Gtk {
  decltype(&gtk_init_check) init_check;
  decltype(&gtk_file_chooser_dialog_new) dialog_new;
  decltype(&gtk_file_chooser_set_filename) set_filename;
  decltype(&gtk_file_chooser_set_current_folder) set_current_folder;
  decltype(&gtk_file_chooser_get_filename) get_filename;
  decltype(&gtk_dialog_run) run;
  decltype(&gtk_widget_destroy) destroy;
  decltype(&gtk_events_pending) events_pending;
  decltype(&gtk_main_iteration) main_iteration;
  decltype(&g_free) free;
};

// Looks up one symbol and casts it to the type of the field it fills, so a name paired with the
// wrong field would compile and then be called with the wrong signature.
template <class F>
bool bind(void* lib, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(lib, name));
  return out != nullptr;
}

// Yields either a complete table or an error, so callers need not check single pointers. The
// library is never closed, because the returned pointers lead into it.
Result<Gtk> load_gtk() {
  void* lib = dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_GLOBAL);
  if (lib == nullptr) {
    const char* why = dlerror();
    return fail(std::string("folder dialog is unavailable: ") + (why != nullptr ? why : "GTK 3 not found"));
  }
  Gtk g{};
  // The chain stops at the first missing symbol. g_free lives in GLib, but dlsym also searches the
  // libraries that GTK depends on.
  bool ok = bind(lib, "gtk_init_check", g.init_check) && bind(lib, "gtk_file_chooser_dialog_new", g.dialog_new) &&
            bind(lib, "gtk_file_chooser_set_filename", g.set_filename) &&
            bind(lib, "gtk_file_chooser_set_current_folder", g.set_current_folder) &&
            bind(lib, "gtk_file_chooser_get_filename", g.get_filename) && bind(lib, "gtk_dialog_run", g.run) &&
            bind(lib, "gtk_widget_destroy", g.destroy) && bind(lib, "gtk_events_pending", g.events_pending) &&
            bind(lib, "gtk_main_iteration", g.main_iteration) && bind(lib, "g_free", g.free);
  if (!ok) return fail("folder dialog is unavailable: GTK 3 lacks a needed function");
  return g;
}

// Holds its own copy of the function table but only a reference to the drive map, which must
// outlive the dialog. GTK must be initialised before this is used.
class GtkFolderDialog : public FolderDialog {
 public:
  GtkFolderDialog(Gtk gtk, const fs::DriveMap& drives) : gtk_(gtk), drives_(drives) {}

  // Shows the dialog and blocks until it is answered. Paths are Windows style on both sides and
  // native only towards GTK.
  Result<PickOutcome> pick(std::string_view title, std::string_view initial_folder) override {
    if (winpath::has_nul(title) || winpath::has_nul(initial_folder)) return fail("invalid argument");
    // A string_view need not end in NUL, so GTK gets a terminated copy.
    std::string title_text(title);
    GtkWidget* dialog = gtk_.dialog_new(title_text.c_str(), nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                        "_Cancel", GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
    if (dialog == nullptr) return fail("folder dialog could not be created");
    auto* chooser = reinterpret_cast<GtkFileChooser*>(dialog);
    // The initial folder is handed over even when it does not exist.
    if (auto native = drives_.to_native(initial_folder); native && !initial_folder.empty()) {
      gtk_.set_filename(chooser, native->c_str());
    }
    // Runs its own main loop until there is a response. Cancel, Escape and closing the window all
    // give something other than ACCEPT and end as a cancelled outcome, not as an error.
    gint response = gtk_.run(reinterpret_cast<GtkDialog*>(dialog));
    PickOutcome outcome;
    // From here on results are stored rather than returned, so that every path reaches the destroy
    // call below.
    Result<PickOutcome> result = outcome;
    if (response == GTK_RESPONSE_ACCEPT) {
      gchar* chosen = gtk_.get_filename(chooser);
      if (chosen == nullptr) {
        result = fail("selected folder path could not be resolved");
      } else {
        // The path is copied first, as GTK's string is ours to release and must go back through
        // g_free.
        std::string native = chosen;
        gtk_.free(chosen);
        auto windows = drives_.to_windows(native);
        // Emptiness is tested before the conversion result, so an empty path gets its own message
        // whatever the drive map made of it.
        if (native.empty()) result = fail("selected folder path is empty");
        else if (!windows) result = fail("selected folder path could not be resolved");
        else result = PickOutcome{false, *windows};
      }
    } else {
      result = PickOutcome{true, ""};
    }
    // No main loop runs after this, so the pending events are worked off here to let the window
    // really leave the screen.
    gtk_.destroy(dialog);
    while (gtk_.events_pending()) gtk_.main_iteration();
    return result;
  }

 private:
  Gtk gtk_;
  const fs::DriveMap& drives_;
};

}  // namespace

// Loading comes before init_check, which is itself a loaded function. A missing display is
// reported as an error here, before a dialog object exists.
Result<std::unique_ptr<FolderDialog>> make_gtk_folder_dialog(const fs::DriveMap& drives) {
  auto gtk = load_gtk();
  if (!gtk.ok()) return gtk.error();
  int argc = 0;
  char** argv = nullptr;
  if (!gtk->init_check(&argc, &argv)) return fail("folder dialog is unavailable: cannot open display");
  return std::unique_ptr<FolderDialog>(std::make_unique<GtkFolderDialog>(*gtk, drives));
}

}  // namespace brannock::platform
