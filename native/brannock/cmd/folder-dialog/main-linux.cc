// brannock-folder-dialog: the GTK 3 folder chooser in a process of its own,
// so that brannock itself can be linked statically and start quickly; GTK
// needs the system's shared C library.
//
// Arguments: the title, then the initial folder (a host path, may be empty).
// Standard output: "S" and the chosen host path, "C" when canceled, or "F"
// and why the dialog could not be shown. Exit code 0 whatever happens.

#include <gtk/gtk.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace {

void answer(char kind, std::string_view text) {
  std::string out(1, kind);
  out += text;
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = write(1, out.data() + done, out.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    answer('F', "folder dialog is unavailable: bad arguments");
    return 0;
  }
  int gtk_argc = 0;
  char** gtk_argv = nullptr;
  if (!gtk_init_check(&gtk_argc, &gtk_argv)) {
    answer('F', "folder dialog is unavailable: cannot open display");
    return 0;
  }
  GtkWidget* dialog = gtk_file_chooser_dialog_new(argv[1], nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
  if (dialog == nullptr) {
    answer('F', "folder dialog could not be created");
    return 0;
  }
  auto* chooser = reinterpret_cast<GtkFileChooser*>(dialog);
  // The initial folder is handed over even when it does not exist.
  if (argv[2][0] != '\0') gtk_file_chooser_set_filename(chooser, argv[2]);
  const gint response = gtk_dialog_run(reinterpret_cast<GtkDialog*>(dialog));
  if (response == GTK_RESPONSE_ACCEPT) {
    gchar* chosen = gtk_file_chooser_get_filename(chooser);
    if (chosen == nullptr) {
      answer('F', "selected folder path could not be resolved");
    } else {
      answer('S', chosen);
      g_free(chosen);
    }
  } else {
    answer('C', "");
  }
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();
  return 0;
}
