/*
 * Turns a named command with JSON arguments into one call on a window and answers with its result.
 * The target window is settled first, then the command is compared with one name after another
 * until a branch answers. Getters resolve with a value, while operations that yield a Status go
 * through one helper that resolves with null or rejects with the error. Nothing is kept between
 * calls.
 */
#include "shell/services/window_service.hpp"

#include "shell/services/service_args.hpp"

namespace vellanes::shell::services {
namespace {

// A braced list of pairs that each start with a string becomes a JSON object, so 800 by 600 gives
// {"width": 800, "height": 600}.
json size_json(PhysicalSize s) { return {{"width", s.width}, {"height", s.height}}; }
json position_json(PhysicalPosition p) { return {{"x", p.x}, {"y", p.y}}; }

// Answers the call exactly once, which is why a branch that uses it must not touch the responder
// again.
void answer(Responder& r, const Status& s) {
  if (s.ok()) r.resolve(nullptr); else r.reject(s.error());
}

}  // namespace

// True means the call has been answered, with success or an error; false means no name matched and
// the responder is untouched. The branches use the comma operator to answer and return true in one
// statement.
bool WindowService::handle(AppHandle app, const std::string& command, Invocation& call) {
  auto& r = *call.responder;
  const auto& args = call.arguments;
  // The window is looked up before the command is compared, so an unreadable label or an unknown
  // window is rejected whatever the command is.
  auto given_label = optional_text_arg(args, "label");
  if (!given_label) return r.reject(given_label.error()), true;
  // Without a "label" argument the command acts on the window that sent it.
  const std::string label = given_label.value().value_or(call.window_label);
  auto window = app.window(label);
  if (!window) return r.reject(fmt::format("window not found: {}", label)), true;
  Window& w = *window;

  // A command that takes a flag: refused when "value" is not a boolean.
  const auto with_flag = [&](Status (Window::*set)(bool)) {
    // Takes the setter as a member pointer so that the flag commands share one check. The setter
    // runs only after the flag was read successfully, and its Status becomes the answer.
    auto on = bool_arg(args, "value", false);
    if (!on) return r.reject(on.error());
    answer(r, (w.*set)(on.value()));
  };
  if (command == "scale_factor") return r.resolve(w.scale_factor()), true;
  if (command == "inner_size") return r.resolve(size_json(w.inner_size())), true;
  if (command == "outer_size") return r.resolve(size_json(w.outer_size())), true;
  if (command == "inner_position") return r.resolve(position_json(w.inner_position())), true;
  if (command == "outer_position") return r.resolve(position_json(w.outer_position())), true;
  if (command == "current_monitor" || command == "primary_monitor") {
    auto m = w.current_monitor();
    // No monitor is an ordinary answer here, given as null rather than as an error.
    if (!m) return r.resolve(nullptr), true;
    r.resolve({{"name", m->name}, {"size", size_json(m->size)}, {"position", position_json(m->position)},
               {"scaleFactor", m->scale_factor}});
    return true;
  }
  if (command == "title") return r.resolve(w.title()), true;
  if (command == "is_visible") return r.resolve(w.is_visible()), true;
  if (command == "is_focused") return r.resolve(w.is_focused()), true;
  if (command == "is_maximized") return r.resolve(w.is_maximized()), true;
  if (command == "is_minimized") return r.resolve(w.is_minimized()), true;
  if (command == "is_fullscreen") return r.resolve(w.is_fullscreen()), true;
  if (command == "is_decorated") return r.resolve(w.is_decorated()), true;
  if (command == "is_resizable") return r.resolve(w.is_resizable()), true;
  if (command == "is_always_on_top") return r.resolve(w.is_always_on_top()), true;
  if (command == "is_closable") return r.resolve(w.is_closable()), true;
  if (command == "is_minimizable") return r.resolve(w.is_minimizable()), true;
  if (command == "is_maximizable") return r.resolve(w.is_maximizable()), true;
  if (command == "is_enabled") return r.resolve(true), true;
  if (command == "set_closable") return with_flag(&Window::set_closable), true;
  if (command == "set_minimizable") return with_flag(&Window::set_minimizable), true;
  if (command == "set_maximizable") return with_flag(&Window::set_maximizable), true;
  // GTK has no title bar styles of its own; the caller carries on without one.
  if (command == "set_title_bar_style") return r.reject("Title bar styles are not supported on this platform"), true;
  if (command == "set_focus") return answer(r, w.set_focus()), true;
  if (command == "set_always_on_top") return with_flag(&Window::set_always_on_top), true;
  if (command == "set_decorations") return with_flag(&Window::set_decorations), true;
  if (command == "set_resizable") return with_flag(&Window::set_resizable), true;
  if (command == "start_dragging") return answer(r, w.start_dragging()), true;
  // The direction is chosen from the window's state at the time of the call: a maximized window is
  // restored, any other is maximized.
  if (command == "internal_toggle_maximize")
    return answer(r, w.is_maximized() ? w.unmaximize() : w.maximize()), true;
  if (command == "set_size" || command == "set_position") {
    auto it = args.find("value");
    // The numbers are nested, as in {"value": {"type": "Logical", "width": 800, "height": 600}},
    // so "value" has to be an object before its members can be read.
    if (it == args.end() || !it->is_object()) return r.reject("missing required key value"), true;
    const json& v = *it;
    auto type = optional_text_arg(v, "type");
    if (!type) return r.reject(type.error()), true;
    // Only the exact text "Logical" selects logical units; an absent type or any other text means
    // physical pixels.
    const bool logical = type.value().value_or("Physical") == "Logical";
    const bool size = command == "set_size";
    // Both commands share this path and differ only in the member names, width and height against
    // x and y. Both numbers are read before the window is touched, so a bad second one changes
    // nothing.
    auto first = number_arg(v, size ? "width" : "x", 0);
    if (!first) return r.reject(first.error()), true;
    auto second = number_arg(v, size ? "height" : "y", 0);
    if (!second) return r.reject(second.error()), true;
    if (size) return answer(r, w.set_size(first.value(), second.value(), logical)), true;
    return answer(r, w.set_position(first.value(), second.value(), logical)), true;
  }
  return false;
}

}  // namespace vellanes::shell::services
