#include "shell/services/window_service.hpp"

#include "shell/services/service_args.hpp"

namespace vellanes::shell::services {
namespace {

json size_json(PhysicalSize s) { return {{"width", s.width}, {"height", s.height}}; }
json position_json(PhysicalPosition p) { return {{"x", p.x}, {"y", p.y}}; }

void answer(Responder& r, const Status& s) {
  if (s.ok()) r.resolve(nullptr); else r.reject(s.error());
}

}  // namespace

bool WindowService::handle(AppHandle app, const std::string& command, Invocation& call) {
  auto& r = *call.responder;
  const auto& args = call.arguments;
  std::string label = call.window_label;
  if (auto it = args.find("label"); it != args.end() && it->is_string()) label = it->get<std::string>();
  auto window = app.window(label);
  if (!window) return r.reject(fmt::format("window not found: {}", label)), true;
  Window& w = *window;

  auto flag = [&](const char* key) { return bool_arg(args, key, false); };
  if (command == "scale_factor") return r.resolve(w.scale_factor()), true;
  if (command == "inner_size") return r.resolve(size_json(w.inner_size())), true;
  if (command == "outer_size") return r.resolve(size_json(w.outer_size())), true;
  if (command == "inner_position") return r.resolve(position_json(w.inner_position())), true;
  if (command == "outer_position") return r.resolve(position_json(w.outer_position())), true;
  if (command == "current_monitor" || command == "primary_monitor") {
    auto m = w.current_monitor();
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
  if (command == "set_closable") return answer(r, w.set_closable(flag("value"))), true;
  if (command == "set_minimizable") return answer(r, w.set_minimizable(flag("value"))), true;
  if (command == "set_maximizable") return answer(r, w.set_maximizable(flag("value"))), true;
  // GTK has no title bar styles of its own; the caller carries on without one.
  if (command == "set_title_bar_style") return r.reject("Title bar styles are not supported on this platform"), true;
  if (command == "set_focus") return answer(r, w.set_focus()), true;
  if (command == "set_always_on_top") return answer(r, w.set_always_on_top(flag("value"))), true;
  if (command == "set_decorations") return answer(r, w.set_decorations(flag("value"))), true;
  if (command == "set_resizable") return answer(r, w.set_resizable(flag("value"))), true;
  if (command == "start_dragging") return answer(r, w.start_dragging()), true;
  if (command == "internal_toggle_maximize")
    return answer(r, w.is_maximized() ? w.unmaximize() : w.maximize()), true;
  if (command == "set_size" || command == "set_position") {
    auto it = args.find("value");
    if (it == args.end() || !it->is_object()) return r.reject("missing required key value"), true;
    const json& v = *it;
    const bool logical = v.value("type", std::string("Physical")) == "Logical";
    if (command == "set_size")
      return answer(r, w.set_size(number_arg(v, "width", 0), number_arg(v, "height", 0), logical)), true;
    return answer(r, w.set_position(number_arg(v, "x", 0), number_arg(v, "y", 0), logical)), true;
  }
  return false;
}

}  // namespace vellanes::shell::services
