#pragma once
// Saves a document by writing a temporary file beside it and renaming it over.
#include <string>

#include "types/result.hpp"

namespace vellanes::commands::file_operations {

Status atomic_write(const std::string& file_path, const std::string& content);
void remove_temp_file(const std::string& temp_path);

}  // namespace vellanes::commands::file_operations
