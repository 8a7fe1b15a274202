#pragma once
#include <nlohmann/json.hpp>

namespace vellanes {
using json = nlohmann::json;
// Records whose key order is part of what the interface sees.
using ordered_json = nlohmann::ordered_json;
}  // namespace vellanes
