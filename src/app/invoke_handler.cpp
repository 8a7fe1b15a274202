#include "app/invoke_handler.hpp"

#include <exception>

#include <fmt/format.h>

#include "shell/core/logging.hpp"

namespace vellanes::app {
namespace {

constexpr std::string_view kTarget = "vellane_lib::app";

const Command* find_command(const CommandTable& table, std::string_view name) {
  for (const auto& command : table)
    if (command.name == name) return &command;  // exact, byte for byte
  return nullptr;
}

// Runs the body and answers the call, whatever happens: an exception escaping
// a body is logged and answered as an error text, so the interface never
// waits for an answer that does not come. It is not a fatal error, so no
// error report is made of it.
void run_and_answer(const Command& command, shell::AppHandle app, const json& arguments, bool bytes_payload,
                    const std::string& window_label, const shell::ResponderPtr& responder) {
  const std::string_view name = command.name;
  std::string failure;
  try {
    const CommandArgs args(std::string(name), arguments, bytes_payload);
    responder->answer(command.body(CommandCall(app, args, window_label)));
    return;
  } catch (const std::exception& e) {
    failure = fmt::format("Command {} failed: {}", name, e.what());
  } catch (...) {
    failure = fmt::format("Command {} failed with an unexpected error", name);
  }
  log::error(kTarget, fmt::format("❌ APP - {}", failure));
  if (!responder->answered()) responder->reject(std::move(failure));
}

}  // namespace

Result<AppState*> CommandCall::app_state() const {
  auto* state = app_.try_state<AppState>();
  if (state == nullptr) return fail("The application state is not available");
  return state;
}

Result<commands::bluetooth::SharedBluetoothState> CommandCall::bluetooth() const {
  auto* state = app_.try_state<commands::bluetooth::SharedBluetoothState>();
  if (state == nullptr || !*state) return fail("The Bluetooth state is not available");
  return *state;
}

Result<std::shared_ptr<shell::Window>> CommandCall::window() const {
  auto window = app_.window(window_label_);
  if (!window) return fail(fmt::format("The calling window `{}` does not exist", window_label_));
  return window;
}

bool invoke_handler(const std::shared_ptr<const CommandTable>& table, shell::AppHandle app,
                    shell::Invocation& call) {
  const Command* command = find_command(*table, call.command);
  if (command == nullptr) return false;
  if (command->mode == CommandMode::Sync) {
    run_and_answer(*command, app, call.arguments, call.bytes_payload, call.window_label, call.responder);
    return true;
  }
  // The task owns everything it needs; the arguments are read inside it, so
  // an argument error of an async command arrives as the task's answer.
  app.spawn(
      [table, command, app, arguments = std::move(call.arguments), bytes_payload = call.bytes_payload,
       window_label = call.window_label, responder = call.responder] {
        run_and_answer(*command, app, arguments, bytes_payload, window_label, responder);
      },
      command->lane);
  return true;
}

shell::InvokeHandler make_invoke_handler(CommandTable table) {
  auto shared = std::make_shared<const CommandTable>(std::move(table));
  return [shared](shell::AppHandle app, shell::Invocation& call) { return invoke_handler(shared, app, call); };
}

}  // namespace vellanes::app
