#include "shell/gtk/dialog_service.hpp"

#include <gtk/gtk.h>

#include "shell/gtk/gtk_window.hpp"
#include "shell/services/service_args.hpp"

namespace vellanes::shell::gtk {
namespace {

using services::bool_arg;

// Every argument a dialog reads, checked before any is used: texts, flags, a
// default path without NUL bytes, and filters of a name and extensions.
Status check_dialog_args(const json& args) {
  for (const char* key : {"title", "kind", "message", "okLabel", "cancelLabel"})
    if (auto text = services::optional_text_arg(args, key); !text) return fail(text.error());
  for (const char* key : {"directory", "multiple"})
    if (auto flag = bool_arg(args, key, false); !flag) return fail(flag.error());
  if (auto path = services::optional_path_arg(args, "defaultPath"); !path) return fail(path.error());
  auto filters = args.find("filters");
  if (filters == args.end() || filters->is_null()) return success();
  if (!filters->is_array()) return fail("invalid type for filters: expected an array");
  for (const auto& filter : *filters) {
    if (!filter.is_object()) return fail("invalid type for filters: expected objects");
    if (auto name = services::optional_text_arg(filter, "name"); !name) return fail(name.error());
    auto extensions = filter.find("extensions");
    if (extensions == filter.end() || extensions->is_null()) continue;
    if (!extensions->is_array()) return fail("invalid type for extensions: expected an array of strings");
    for (const auto& extension : *extensions)
      if (!extension.is_string()) return fail("invalid type for extensions: expected an array of strings");
  }
  return success();
}

std::string string_or(const json& args, const char* key, const std::string& fallback) {
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : fallback;
}

GtkWindow* parent_of(AppHandle app, const std::string& label) {
  auto window = std::dynamic_pointer_cast<GtkAppWindow>(app.window(label));
  return window ? window->gtk_window() : nullptr;
}

void add_filters(GtkFileChooser* chooser, const json& args) {
  auto it = args.find("filters");
  if (it == args.end() || !it->is_array()) return;
  for (const auto& f : *it) {
    if (!f.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, string_or(f, "name", "").c_str());
    if (auto ext = f.find("extensions"); ext != f.end() && ext->is_array())
      for (const auto& e : *ext)
        if (e.is_string()) gtk_file_filter_add_pattern(filter, ("*." + e.get<std::string>()).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

struct DialogCall {
  ResponderPtr responder;
  bool multiple = false;
  std::string kind;  // "open", "save", "message", "ask", "confirm"
};

void on_file_response(GtkNativeDialog* dialog, int response, gpointer data) {
  std::unique_ptr<DialogCall> call(static_cast<DialogCall*>(data));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (response != GTK_RESPONSE_ACCEPT) {
    call->responder->resolve(nullptr);
  } else if (call->multiple) {
    json paths = json::array();
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* f = files; f; f = f->next) {
      paths.push_back(static_cast<char*>(f->data));
      g_free(f->data);
    }
    g_slist_free(files);
    call->responder->resolve(paths);
  } else {
    char* name = gtk_file_chooser_get_filename(chooser);
    call->responder->resolve(name ? json(name) : json(nullptr));
    g_free(name);
  }
  g_object_unref(dialog);
}

void on_message_response(GtkDialog* dialog, int response, gpointer data) {
  std::unique_ptr<DialogCall> call(static_cast<DialogCall*>(data));
  const bool yes = response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES;
  if (call->kind == "message") call->responder->resolve(yes ? "Ok" : "Cancel");
  else call->responder->resolve(yes);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

bool DialogService::handle(AppHandle app, const std::string& command, Invocation& call) {
  const json& args = call.arguments;
  GtkWindow* parent = parent_of(app, call.window_label);
  const bool is_dialog = command == "open" || command == "save" || command == "message" || command == "ask" ||
                      command == "confirm";
  if (auto checked = is_dialog ? check_dialog_args(args) : success(); !checked)
    return call.responder->reject(checked.error()), true;
  if (command == "open" || command == "save") {
    const bool save = command == "save";
    const bool directory = bool_arg(args, "directory", false).value_or(false);
    auto action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                       : (directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
    const std::string title = string_or(args, "title", save ? "Save" : "Open");
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title.c_str(), parent, action, save ? "_Save" : "_Open", "_Cancel");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    auto* pending = new DialogCall{call.responder, !save && bool_arg(args, "multiple", false).value_or(false), command};
    gtk_file_chooser_set_select_multiple(chooser, pending->multiple);
    add_filters(chooser, args);
    if (auto path = string_or(args, "defaultPath", ""); !path.empty()) {
      if (save && !g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
        gchar* dir = g_path_get_dirname(path.c_str());
        gchar* base = g_path_get_basename(path.c_str());
        gtk_file_chooser_set_current_folder(chooser, dir);
        gtk_file_chooser_set_current_name(chooser, base);
        g_free(dir);
        g_free(base);
      } else {
        gtk_file_chooser_set_current_folder(chooser, path.c_str());
      }
    }
    g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), pending);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    return true;
  }
  if (command == "message" || command == "ask" || command == "confirm") {
    const std::string kind = string_or(args, "kind", "info");
    GtkMessageType type = kind == "error" ? GTK_MESSAGE_ERROR : kind == "warning" ? GTK_MESSAGE_WARNING
                                                                                    : GTK_MESSAGE_INFO;
    if (command != "message") type = GTK_MESSAGE_QUESTION;
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                               string_or(args, "message", "").c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), string_or(args, "title", "Vellanes").c_str());
    if (command != "message")
      gtk_dialog_add_button(GTK_DIALOG(dialog), string_or(args, "cancelLabel", command == "ask" ? "No" : "Cancel").c_str(),
                            GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), string_or(args, "okLabel", command == "ask" ? "Yes" : "Ok").c_str(),
                          GTK_RESPONSE_OK);
    auto* pending = new DialogCall{call.responder, false, command};
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), pending);
    gtk_widget_show(dialog);
    return true;
  }
  return false;
}

bool ClipboardService::handle(AppHandle, const std::string& command, Invocation& call) {
  auto& r = *call.responder;
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (command == "write_text") {
    std::string text;
    if (auto it = call.arguments.find("text"); it != call.arguments.end() && it->is_string()) text = *it;
    else if (auto d = call.arguments.find("data"); d != call.arguments.end() && d->is_string()) text = *d;
    else return r.reject("missing required key text"), true;
    gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
    gtk_clipboard_store(clipboard);
    r.resolve(nullptr);
    return true;
  }
  if (command == "read_text") {
    gchar* text = gtk_clipboard_wait_for_text(clipboard);
    r.resolve(text ? json(text) : json(""));
    g_free(text);
    return true;
  }
  return false;
}

}  // namespace vellanes::shell::gtk
