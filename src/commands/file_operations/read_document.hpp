#pragma once
// Reads a document file for the interface, off the window thread.
#include <optional>
#include <string>
#include <string_view>

#include "types/json.hpp"
#include "types/result.hpp"

namespace vellanes::commands::file_operations {

// {"target": the file that was read, links resolved, "version": its version
// token, "content": its bytes (a binary value; the page gets it as its text,
// without JSON escapes)}. Only a regular file of UTF-8 text is read; a
// refusal says what the path is ("it does not exist", "it is a folder", "it
// is not a regular file", ...) or where the bytes that are not text are.
Result<ordered_json> read_document(const std::string& file_path);

// Where the end of `prefix` lies in a document text: the item (from 1; 0
// before the first) and the key of the field whose value holds it.
struct DocumentPlace {
  int item = 0;
  std::optional<std::string> field;
};
DocumentPlace locate_in_document(std::string_view prefix);

}  // namespace vellanes::commands::file_operations
