#pragma once
// Native error reporting, only with the user's consent. A small client of our
// own speaks the envelope protocol over HTTPS from a thread of its own. It
// reports the program's fatal errors only: fatal signals (a stack overflow
// among them) and uncaught exceptions. They write a report file (0600); it is
// filtered and sent from a normal thread on the next start. A command that
// fails, even by an exception, is answered and logged, never reported.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "shell/core/app.hpp"
#include "types/json.hpp"

namespace vellanes::sentry {

// The project's address, a build setting; empty means nothing is ever sent.
std::string configured_dsn();

// Starts the process-wide client with the configured address.
void init_error_reporting(shell::AppHandle app);
// The same with an explicit address (tests point it at a loopback server).
// An empty or invalid address starts no client: nothing is ever sent.
void init_error_reporting(shell::AppHandle app, const std::string& dsn);

// The pre-send hook: the event unchanged to send it, nothing to drop it.
std::optional<json> consent_filter(shell::AppHandle app, json event);

// True for a stored `true` or {"value": true}.
bool has_consent(const std::optional<json>& stored);

// Waits until every accepted event has been handed to the server (or its
// sending has failed); false when `timeout` passed first.
bool flush(std::chrono::milliseconds timeout);

// Ends the client after the event it is sending; later events are dropped
// until the next init. The crash handlers stay installed.
void shutdown_error_reporting();

// Where a fatal signal or an uncaught exception leaves its report.
std::filesystem::path pending_report_path(const shell::Paths& paths);

// scheme://<public key>@host[:port][/prefix]/<project id>. Only https, except
// plain http for a loopback host.
struct Dsn {
  std::string scheme, public_key, host, path_prefix, project_id;
  std::string envelope_url() const;
  static std::optional<Dsn> parse(const std::string& text);
};

// The envelope of one event: a header line, an item header, the event.
std::string make_envelope(const json& event);

// A new event with the fields every report carries.
json make_event(const std::string& level);

// Turns a report file's text into its event; nothing for a text that is no report.
std::optional<json> event_from_report(const std::string& text);

}  // namespace vellanes::sentry
