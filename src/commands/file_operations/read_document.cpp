/*
 * Reads a file into a JSON object with its resolved path, version and raw bytes, and refuses
 * content that is not valid UTF-8. read_document collects a failed read and a failed text check in
 * one string, so both are logged and returned at the same place. Only for bad bytes does it call
 * locate_in_document, which scans the text before them to name the item and field; a JSON parser
 * would not do there, because that text stops midway.
 */
#include "commands/file_operations/read_document.hpp"

#include <fmt/format.h>

#include "shell/core/logging.hpp"
#include "shell/core/regular_file.hpp"
#include "types/utf8.hpp"

namespace vellanes::commands::file_operations {
namespace {

constexpr std::string_view kTarget = "vellane_lib::commands::file_operations";

}  // namespace

// Tracks only nesting depth and strings. For `[{"id":"a"}, 7, {"id":` the elements at depth 1
// begin at the first brace, the 7 and the second brace, so the item is 3, and the colon at depth 2
// makes the field "id".
DocumentPlace locate_in_document(std::string_view prefix) {
  DocumentPlace place;
  int depth = 0;
  bool in_string = false;
  bool element_started = false;  // at depth 1: the current element has begun
  std::size_t string_start = 0;
  std::string last_string;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = prefix[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
        // Keys and values both land here, with their escapes left in; a string becomes the field
        // only if a colon follows it.
        last_string.assign(prefix.substr(string_start, i - string_start));
      }
      continue;
    }
    // Tested before the switch changes the depth: the outer bracket is still at depth 0 and does
    // not count, while a bracket that opens an element does. Leaving out ']' keeps "[]" at 0
    // items.
    if (depth == 1 && !element_started && c != ',' && c != ']' && c != ' ' && c != '\n' && c != '\r' && c != '\t') {
      element_started = true;
      ++place.item;
      place.field.reset();
    }
    switch (c) {
      case '"':
        in_string = true;
        string_start = i + 1;
        break;
      case '{':
      case '[':
        ++depth;
        break;
      case '}':
      case ']':
        --depth;
        break;
      case ':':
        // Keys nested deeper are passed over, so a place inside `"text":[1,{"x":` is still
        // reported as "text".
        if (depth == 2) place.field = last_string;
        break;
      case ',':
        if (depth == 1) element_started = false;
        // The value is over; a place inside the next key belongs to no field yet.
        if (depth == 2) place.field.reset();
        break;
      default:
        break;
    }
  }
  return place;
}

Result<ordered_json> read_document(const std::string& file_path) {
  log::info(kTarget, "📖 READ_DOCUMENT - Reading document");
  log::debug(kTarget, fmt::format("📁 READ_DOCUMENT - File: {}", file_path));
  auto file = shell::read_regular_file(file_path);
  std::string problem = file.ok() ? std::string() : file.error();
  if (file.ok()) {
    const auto& bytes = file.value().bytes;
    // A view into the bytes, not a copy, so it must not be used after they are moved into the
    // result below.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Such bytes cannot reach the interface as text; replaced, they would be
    // written back replaced. The user hears where they are.
    if (auto at = first_invalid_utf8(text)) {
      const auto place = locate_in_document(text.substr(0, *at));
      std::string where;
      if (place.item > 0) {
        where = fmt::format("item {}, ", place.item);
        if (place.field) where += fmt::format("field \"{}\", ", valid_utf8(*place.field));
      }
      problem = fmt::format("it holds bytes that are not UTF-8 text ({}byte {}); they would be lost when it is saved",
                            where, *at + 1);
    }
  }
  if (!problem.empty()) {
    log::error(kTarget, fmt::format("❌ READ_DOCUMENT - {}: {}", file_path, problem));
    return fail(std::move(problem));
  }
  auto& read = file.value();
  // Logged before the moves below, which take the path and the bytes out of `read`.
  log::info(kTarget, fmt::format("✅ READ_DOCUMENT - {} bytes read from {}", read.bytes.size(), read.resolved_path));
  ordered_json out = ordered_json::object();
  out["target"] = std::move(read.resolved_path);
  out["version"] = std::move(read.version);
  out["content"] = ordered_json::binary(std::move(read.bytes));
  return out;
}

}  // namespace vellanes::commands::file_operations
