#pragma once
// Native error reporting, only with the user's consent. A small client of our
// own speaks the envelope protocol over HTTPS from a thread of its own. Fatal
// signals only write a report file; it is filtered and sent from a normal
// thread, at the latest on the next start.
#include <filesystem>
#include <optional>
#include <string>

#include "shell/core/app.hpp"
#include "types/json.hpp"

namespace vellanes::sentry {

// The project's address, a build setting; empty means nothing is ever sent.
std::string configured_dsn();

void init_error_reporting(shell::AppHandle app);

// The pre-send hook: the event unchanged to send it, nothing to drop it.
std::optional<json> consent_filter(shell::AppHandle app, json event);

// True for a stored `true` or {"value": true}.
bool has_consent(const std::optional<json>& stored);

// Reports an unexpected failure (a command task that failed) as an event.
void capture_failure(const std::string& message);

struct Dsn {
  std::string scheme, public_key, host, project_id;
  std::string envelope_url() const;
  static std::optional<Dsn> parse(const std::string& text);
};

// The envelope of one event.
std::string make_envelope(const Dsn& dsn, const json& event);

// A new event with the fields every report carries.
json make_event(const std::string& level, const std::string& message, const std::string& kind);

}  // namespace vellanes::sentry
