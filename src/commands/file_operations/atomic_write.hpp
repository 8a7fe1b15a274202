#pragma once
// Saves a document by writing a temporary file beside it and renaming it over.
#include <chrono>
#include <string>

#include "types/result.hpp"

namespace vellanes::commands::file_operations {

Status atomic_write(const std::string& file_path, const std::string& content);
void remove_temp_file(const std::string& temp_path);
// Waits until no atomic write is running, at most `limit`; false when one
// still runs then. For an orderly end of the process.
bool wait_for_running_writes(std::chrono::milliseconds limit);

}  // namespace vellanes::commands::file_operations
