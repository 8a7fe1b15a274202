/*
 * Scans one device folder for a render node by file name, taking a folder that cannot be read as
 * having none.
 */
#include "shell/gtk/render_node.hpp"

#include <system_error>

namespace vellanes::shell::gtk {

bool has_render_node(const std::filesystem::path& devices) {
  std::error_code error;
  // The error_code overloads keep a missing folder from throwing; a failed step ends the scan as
  // well.
  for (std::filesystem::directory_iterator it(devices, error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace vellanes::shell::gtk
