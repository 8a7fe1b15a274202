/*
 * Serves the page's dialog and clipboard commands through GTK. For a dialog, the arguments are
 * checked as a whole, the dialog is shown and handle() returns; a heap-allocated DialogCall
 * travels as signal data to the response handler, which answers the call, frees it and lets the
 * dialog go. Clipboard commands are answered before handle() returns: writing leaves GTK a copy of
 * the text to serve on request, and reading tries the UTF-8 kinds before GTK's own conversion. For
 * a command it does not know, either handler returns false and leaves the call unanswered.
 */
#include "shell/gtk/dialog_service.hpp"

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/core/logging.hpp"
#include "shell/gtk/gtk_window.hpp"
#include "shell/services/service_args.hpp"
#include "types/utf8.hpp"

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
  // Missing and null both mean no filters, and the same holds for a filter's extensions below.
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

// Falls back when the key is missing or holds another type, so a null title gives the default; an
// empty string is kept as given.
std::string string_or(const json& args, const char* key, const std::string& fallback) {
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Null when no window has this label or it is not a GTK one; GTK then shows the dialog without a
// parent. The pointer is borrowed from the window.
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
    // An extension "md" becomes the pattern "*.md".
    if (auto ext = f.find("extensions"); ext != f.end() && ext->is_array())
      for (const auto& e : *ext)
        if (e.is_string()) gtk_file_filter_add_pattern(filter, ("*." + e.get<std::string>()).c_str());
    // The chooser takes over the new filter's floating reference, so nothing is released here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// What a response handler needs to answer, one per dialog. The handler frees it, so it must run
// once per dialog.
struct DialogCall {
  ResponderPtr responder;
  bool multiple = false;
  std::string kind;  // "open", "save", "message", "ask", "confirm"
};

void on_file_response(GtkNativeDialog* dialog, int response, gpointer data) {
  std::unique_ptr<DialogCall> call(static_cast<DialogCall*>(data));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (response != GTK_RESPONSE_ACCEPT) {
    // Cancelling or closing the dialog is an answer of null, not an error.
    call->responder->resolve(nullptr);
  } else if (call->multiple) {
    json paths = json::array();
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* f = files; f; f = f->next) {
      // The JSON array copies the name; GTK leaves both the strings and the list to the caller to
      // free.
      paths.push_back(static_cast<char*>(f->data));
      g_free(f->data);
    }
    g_slist_free(files);
    call->responder->resolve(paths);
  } else {
    char* name = gtk_file_chooser_get_filename(chooser);
    // A choice without a local path has no name and is answered with null, as a cancelled dialog
    // is.
    call->responder->resolve(name ? json(name) : json(nullptr));
    g_free(name);
  }
  // Gives up the reference held since the dialog was created in handle().
  g_object_unref(dialog);
}

void on_message_response(GtkDialog* dialog, int response, gpointer data) {
  std::unique_ptr<DialogCall> call(static_cast<DialogCall*>(data));
  // Closing the dialog by its title bar sends another response and counts as no: a "message"
  // closed that way answers "Cancel", though its only button is the OK one.
  const bool yes = response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES;
  if (call->kind == "message") call->responder->resolve(yes ? "Ok" : "Cancel");
  else call->responder->resolve(yes);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Clipboard text travels as it is. GTK's own text calls change line ends
// (LF on reading; CR LF in the "text/plain" kinds on writing); the UTF-8 kinds
// offered and read here carry the bytes unchanged both ways. The older kinds
// (Latin-1, compound text) are left to GTK's conversion.
constexpr const char* kUtf8Kinds[] = {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain"};
constexpr const char* kOlderKinds[] = {"STRING", "TEXT", "COMPOUND_TEXT"};

void give_text(GtkClipboard*, GtkSelectionData* data, guint info, gpointer owned) {
  const auto& text = *static_cast<const std::string*>(owned);
  // The number set in offer_text(): 1 for the older kinds, which GTK converts to the target asked
  // for, 0 for the UTF-8 kinds.
  if (info == 1) {
    gtk_selection_data_set_text(data, text.c_str(), static_cast<gint>(text.size()));
    return;
  }
  // Answers in the very target that was asked for, as units of 8 bits. The length is passed, so a
  // NUL inside the text does not cut it short.
  gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8, reinterpret_cast<const guchar*>(text.data()),
                         static_cast<gint>(text.size()));
}

// GTK calls this once the clipboard's content is replaced or cleared; until then give_text() may
// be asked for the text again and again.
void drop_text(GtkClipboard*, gpointer owned) { delete static_cast<std::string*>(owned); }

bool offer_text(GtkClipboard* clipboard, const std::string& text) {
  std::vector<GtkTargetEntry> kinds;
  for (const char* kind : kUtf8Kinds) kinds.push_back({const_cast<gchar*>(kind), 0, 0});
  for (const char* kind : kOlderKinds) kinds.push_back({const_cast<gchar*>(kind), 0, 1});
  auto* owned = new std::string(text);
  // On success GTK owns the text and frees it through drop_text(). On failure it calls neither
  // callback, so the text is deleted here.
  if (!gtk_clipboard_set_with_data(clipboard, kinds.data(), static_cast<guint>(kinds.size()), &give_text, &drop_text,
                                   owned)) {
    delete owned;
    return false;
  }
  // A clipboard manager, where one runs, keeps the text after the program ends.
  gtk_clipboard_set_can_store(clipboard, kinds.data(), static_cast<gint>(kinds.size()));
  gtk_clipboard_store(clipboard);
  return true;
}

// The first kind that yields data wins, and an empty text counts as found. Each wait runs the main
// loop, so other events may be handled before this returns. Only NULs at the end are removed:
// "ab\0\0" gives "ab", while one in the middle stays.
std::optional<std::string> read_utf8_text(GtkClipboard* clipboard) {
  for (const char* kind : kUtf8Kinds) {
    GtkSelectionData* data = gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern_static_string(kind));
    if (!data) continue;
    gint length = -1;
    const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
    std::optional<std::string> text;
    // The length is -1 when the transfer failed, and 0 is a valid empty text. The bytes belong to
    // `data`, so they are copied before it is freed.
    if (bytes && length >= 0) text.emplace(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    gtk_selection_data_free(data);
    if (!text) continue;
    // Some programs end their text with a NUL.
    while (!text->empty() && text->back() == '\0') text->pop_back();
    return text;
  }
  return std::nullopt;
}

}  // namespace

bool DialogService::handle(AppHandle app, const std::string& command, Invocation& call) {
  const json& args = call.arguments;
  GtkWindow* parent = parent_of(app, call.window_label);
  const bool is_dialog = command == "open" || command == "save" || command == "message" || command == "ask" ||
                      command == "confirm";
  // Runs before any widget exists, so a rejected call leaves nothing to clean up. The comma
  // returns true after rejecting: the command was recognised and has its answer.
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
    // `multiple` is ignored when saving, so a save answers with one path or null.
    auto* pending = new DialogCall{call.responder, !save && bool_arg(args, "multiple", false).value_or(false), command};
    gtk_file_chooser_set_select_multiple(chooser, pending->multiple);
    add_filters(chooser, args);
    if (auto path = string_or(args, "defaultPath", ""); !path.empty()) {
      // Saving to "/tmp/a.md" opens the folder "/tmp" with "a.md" filled in as the name. A path
      // that is already a directory is opened itself, with no name suggested.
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
    // Connected before the dialog is shown, so no response can come before its handler is there.
    // From here `pending` belongs to the handler.
    g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), pending);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    return true;
  }
  if (command == "message" || command == "ask" || command == "confirm") {
    const std::string kind = string_or(args, "kind", "info");
    GtkMessageType type = kind == "error" ? GTK_MESSAGE_ERROR : kind == "warning" ? GTK_MESSAGE_WARNING
                                                                                    : GTK_MESSAGE_INFO;
    // `kind` picks the icon for "message" only; "ask" and "confirm" show the question one.
    if (command != "message") type = GTK_MESSAGE_QUESTION;
    // The message goes in as an argument of "%s", so a percent sign in it is shown as it is and
    // not read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                               string_or(args, "message", "").c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), string_or(args, "title", "Vellanes").c_str());
    // What the user was told, for the log.
    log::info("vellane_lib::shell::dialog", fmt::format("💬 DIALOG - {}: {}", string_or(args, "title", "Vellanes"),
                                                        string_or(args, "message", "")));
    // A "message" gets the OK button alone. Without labels in the arguments, "ask" shows No and
    // Yes, "confirm" Cancel and Ok.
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
    // "text" comes first, but one that is not a string is passed over: {"text": 1, "data": "a"}
    // writes "a".
    if (auto it = call.arguments.find("text"); it != call.arguments.end() && it->is_string()) text = *it;
    else if (auto d = call.arguments.find("data"); d != call.arguments.end() && d->is_string()) text = *d;
    else return r.reject("missing required key text"), true;
    if (!offer_text(clipboard, text)) return r.reject("the clipboard could not take the text"), true;
    r.resolve(nullptr);
    return true;
  }
  if (command == "read_text") {
    if (auto text = read_utf8_text(clipboard)) {
      // Another program chose these bytes, and the JSON library by default throws on ill-formed
      // UTF-8 when it writes a string out, so they pass through valid_utf8() first.
      r.resolve(json(valid_utf8(*text)));
      return true;
    }
    // Reached when no UTF-8 kind gave data. A clipboard without text gives null here and is
    // answered with an empty string, not an error.
    gchar* text = gtk_clipboard_wait_for_text(clipboard);
    r.resolve(text ? json(valid_utf8(text)) : json(""));
    g_free(text);
    return true;
  }
  return false;
}

}  // namespace vellanes::shell::gtk
