#pragma once
// Reads a document file for the interface, off the window thread.
#include <string>

#include "types/json.hpp"
#include "types/result.hpp"

namespace vellanes::commands::file_operations {

// {"target": the file that was read, links resolved, "version": its version
// token, "content": its bytes (a binary value, handed to the page as an
// ArrayBuffer)}. Only a regular file is read; a refusal says what the path
// is ("it does not exist", "it is a folder", "it is not a regular file", ...).
Result<ordered_json> read_document(const std::string& file_path);

}  // namespace vellanes::commands::file_operations
