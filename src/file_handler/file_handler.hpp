#pragma once
// Documents named on the command line, and documents handed over by a
// second start of the application while it runs.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/app.hpp"

namespace vellanes::file_handler {

// The process's own command line, the executable's path first. The first
// document path found (options skipped, relative paths made absolute against
// the working directory, file URLs turned into paths) is stored in AppState
// and announced with "file-opened". Never fails.
void process_cli_arguments(shell::AppHandle app, const std::vector<std::string>& args);

// Keeps the document paths of `paths`, stores the first in AppState and
// emits "file-opened" with it. Never fails.
void handle_document_paths(shell::AppHandle app, const std::vector<std::string>& paths);

// True when the last component's extension is "vel" in any letter case.
bool is_document_path(std::string_view path);

// Called in the running instance with a second start's arguments (its
// executable's path first) and working directory: every argument ending in
// ".vel" is announced with "file-opened", as an absolute path, and the
// window "main" takes the focus.
void on_second_instance(shell::AppHandle app, const std::vector<std::string>& args, const std::string& cwd);

// The local path of a URL ("file:///home/a/b.vel#top" -> "/home/a/b.vel"):
// the host must be empty or "localhost"; the path's segments are
// percent-decoded, query and fragment dropped. None for text that is no URL,
// a URL without a path, or one with another host (this system has no
// network-share paths).
std::optional<std::string> url_to_path(std::string_view url);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string to_text_lossy(std::string_view bytes);

}  // namespace vellanes::file_handler
