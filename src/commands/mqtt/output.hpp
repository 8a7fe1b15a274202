#pragma once
// Where the MQTT code's "MQTT: ..." lines go: standard output and standard
// error, one line each. Tests can take the lines instead.
#include <functional>
#include <string_view>

namespace vellanes::commands::mqtt {

enum class Stream { Out, Err };
using LineSink = std::function<void(Stream, std::string_view)>;

// Replaces the destination of every line (an empty sink restores the
// standard streams). Thread-safe; lines of concurrent calls never interleave.
void set_line_sink(LineSink sink);
void write_line(Stream stream, std::string_view line);

}  // namespace vellanes::commands::mqtt
