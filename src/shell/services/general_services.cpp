/*
 * Answers the page's calls on events, application facts, process control and start at login, and
 * supplies a script with the operating system's facts. Each handle method compares the command by
 * name, answers through the responder and returns true, or returns false without answering when
 * the name is not its own. Event and process calls go on to the application core or handle, while
 * the others answer from the configuration or fixed values.
 */
#include "shell/services/general_services.hpp"

#include <sys/utsname.h>

#include "shell/core/logging.hpp"
#include "shell/services/service_args.hpp"

namespace vellanes::shell::services {

bool EventService::handle(AppHandle app, const std::string& command, Invocation& call) {
  auto& r = *call.responder;
  const auto& args = call.arguments;
  if (command == "listen") {
    auto event = text_arg(args, "event");
    if (!event) return r.reject(event.error()), true;
    auto handler = integer_arg(args, "handler");
    if (!handler) return r.reject(handler.error()), true;
    app.core().listen({event.value(), call.window_label, handler.value()});
    // The page's handler number doubles as the event id: a listen with handler 7 resolves to 7,
    // and unlisten expects 7 as `eventId`.
    r.resolve(handler.value());
    return true;
  }
  if (command == "unlisten") {
    auto event = text_arg(args, "event");
    if (!event) return r.reject(event.error()), true;
    auto id = integer_arg(args, "eventId");
    if (!id) return r.reject(id.error()), true;
    app.core().unlisten(event.value(), id.value());
    r.resolve(nullptr);
    return true;
  }
  if (command == "emit" || command == "emit_to") {
    auto event = text_arg(args, "event");
    if (!event) return r.reject(event.error()), true;
    // A call without a payload emits null. The contains test is needed because `args` is const,
    // and operator[] on a const json must not be given a missing key.
    auto status = app.emit(event.value(), args.contains("payload") ? args["payload"] : json(nullptr));
    if (!status) return r.reject(status.error()), true;
    r.resolve(nullptr);
    return true;
  }
  return false;
}

bool AppInfoService::handle(AppHandle app, const std::string& command, Invocation& call) {
  auto& r = *call.responder;
  const auto& config = app.context().config;
  if (command == "name") return r.resolve(config.product_name), true;
  if (command == "version") return r.resolve(config.version), true;
  if (command == "identifier") return r.resolve(config.identifier), true;
  if (command == "shell_version") return r.resolve("1.0.0"), true;
  if (command == "bundle_type") return r.resolve(nullptr), true;
  return false;
}

bool ProcessService::handle(AppHandle app, const std::string& command, Invocation& call) {
  auto& r = *call.responder;
  if (command == "exit") {
    // An exit status is a byte; anything else is refused rather than cut.
    auto number = number_arg(call.arguments, "code", 0);
    if (!number) return r.reject(number.error()), true;
    // The range is tested before the cast, since casting a double that does not fit an int is
    // undefined. 3.5 is refused because it becomes 3, which differs; 256 is out of range.
    if (number.value() < 0 || number.value() > 255 || number.value() != static_cast<int>(number.value()))
      return r.reject("invalid value for code: expected an integer from 0 to 255"), true;
    const int code = static_cast<int>(number.value());
    // The answer is given before the exit is queued, as the process may not live to give it later.
    // The lambda holds its own copy of the handle because it runs after this call.
    r.resolve(nullptr);
    app.post_main([app, code] { app.exit(code); });
    return true;
  }
  if (command == "restart") {
    r.resolve(nullptr);
    app.post_main([app] { app.restart(); });
    return true;
  }
  return false;
}

json OsService::facts() {
  utsname u{};
  uname(&u);
  std::string arch = u.machine;
  // Some systems name the same processor amd64; the page gets one spelling.
  if (arch == "amd64") arch = "x86_64";
  return {{"platform", "linux"}, {"family", "unix"},  {"type", "linux"},  {"arch", arch},
          {"version", u.release}, {"eol", "\n"},     {"exeExtension", ""}};
}

// The JSON text serves directly as a JavaScript object literal, and doubled braces are fmt's way
// to write a single one. Object.freeze is shallow, which is enough as the facts are all strings.
// Running the script twice in one window would throw, because the property cannot be redefined.
std::vector<std::string> OsService::page_scripts(AppHandle) const {
  return {fmt::format(
      "Object.defineProperty(window, '__VELLANES_OS__', {{ value: Object.freeze({}), writable: false, "
      "configurable: false }});",
      facts().dump())};
}

bool AutostartService::handle(AppHandle, const std::string& command, Invocation& call) {
  auto& r = *call.responder;
  if (command == "is_enabled") return r.resolve(false), true;
  // Start at login counts as off, so switching it off succeeds with nothing to do.
  if (command == "disable") return r.resolve(nullptr), true;
  if (command == "enable") return r.reject("Start at login is not available in this version"), true;
  return false;
}

}  // namespace vellanes::shell::services
