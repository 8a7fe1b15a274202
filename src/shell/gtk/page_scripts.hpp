#pragma once
#include <string>

namespace vellanes::shell::gtk {

// The command bridge the page sees as window.__VELLANES__ (src/shell/page/bridge.js).
const std::string& bridge_script();

}  // namespace vellanes::shell::gtk
