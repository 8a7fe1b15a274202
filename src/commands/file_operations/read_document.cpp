#include "commands/file_operations/read_document.hpp"

#include <fmt/format.h>

#include "shell/core/logging.hpp"
#include "shell/core/regular_file.hpp"

namespace vellanes::commands::file_operations {
namespace {
constexpr std::string_view kTarget = "vellane_lib::commands::file_operations";
}  // namespace

Result<ordered_json> read_document(const std::string& file_path) {
  log::info(kTarget, "📖 READ_DOCUMENT - Reading document");
  log::debug(kTarget, fmt::format("📁 READ_DOCUMENT - File: {}", file_path));
  auto file = shell::read_regular_file(file_path);
  if (!file.ok()) {
    log::error(kTarget, fmt::format("❌ READ_DOCUMENT - {}: {}", file_path, file.error()));
    return fail(file.error());
  }
  auto& read = file.value();
  log::info(kTarget, fmt::format("✅ READ_DOCUMENT - {} bytes read from {}", read.bytes.size(), read.resolved_path));
  ordered_json out = ordered_json::object();
  out["target"] = std::move(read.resolved_path);
  out["version"] = std::move(read.version);
  out["content"] = ordered_json::binary(std::move(read.bytes));
  return out;
}

}  // namespace vellanes::commands::file_operations
