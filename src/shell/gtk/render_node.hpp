#pragma once
#include <filesystem>

namespace vellanes::shell::gtk {

// Whether the machine has a GPU render node (a `renderD*` device in
// `devices`): a device the web engine can draw its composited frames with.
bool has_render_node(const std::filesystem::path& devices = "/dev/dri");

}  // namespace vellanes::shell::gtk
