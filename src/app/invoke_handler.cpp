#include "app/invoke_handler.hpp"

#include <array>
#include <exception>

#include <fmt/format.h>

#include "app/command_args.hpp"
#include "shell/core/logging.hpp"

namespace vellanes::app {
namespace {

using commands::bluetooth::SharedBluetoothState;
using commands::mqtt::Auth;

constexpr std::string_view kTarget = "vellane_lib::app";

// What one command run sees: the bodies, the application, its arguments and
// the window whose page made the call.
struct CallContext {
  const CommandBodies& bodies;
  shell::AppHandle app;
  const CommandArgs& args;
  const std::string& window_label;
};

using Runner = Answer (*)(const CallContext&);

struct Entry {
  CommandInfo info;
  Runner run;
};

// Takes one argument or ends the run with that argument's error.
#define TAKE_ARG(var, type, key)                     \
  auto var##_taken = ctx.args.get<type>(key);        \
  if (!var##_taken.ok()) return fail(var##_taken.error()); \
  auto& var = var##_taken.value()

template <class F, class... A>
Answer call_body(const F& body, const CallContext& ctx, A&&... a) {
  if (!body) return fail(fmt::format("Command {} is not available", ctx.args.command()));
  return body(std::forward<A>(a)...);
}

Result<SharedBluetoothState> bluetooth_state(const CallContext& ctx) {
  auto* state = ctx.app.try_state<SharedBluetoothState>();
  if (state == nullptr || !*state) return fail("The Bluetooth state is not available");
  return *state;
}

Answer run_print(const CallContext& ctx) {
  TAKE_ARG(printer, std::string, "printer");
  TAKE_ARG(data, Bytes, "data");
  return call_body(ctx.bodies.print, ctx, printer, data);
}

Answer run_print_image_to_printer(const CallContext& ctx) {
  TAKE_ARG(printer_name, std::string, "printerName");
  TAKE_ARG(png_data, Bytes, "pngData");
  TAKE_ARG(width_mm, std::uint32_t, "widthMm");
  TAKE_ARG(height_mm, std::uint32_t, "heightMm");
  return call_body(ctx.bodies.print_image_to_printer, ctx, printer_name, png_data, width_mm, height_mm);
}

Answer run_get_all_printers(const CallContext& ctx) { return call_body(ctx.bodies.get_all_printers, ctx); }

Answer run_get_startup_file(const CallContext& ctx) {
  auto* state = ctx.app.try_state<AppState>();
  if (state == nullptr) return fail("The application state is not available");
  return call_body(ctx.bodies.get_startup_file, ctx, *state);
}

Answer run_show_window(const CallContext& ctx) {
  auto window = ctx.app.window(ctx.window_label);
  if (!window) return fail(fmt::format("The calling window `{}` does not exist", ctx.window_label));
  return call_body(ctx.bodies.show_window, ctx, *window);
}

Answer run_atomic_write(const CallContext& ctx) {
  TAKE_ARG(file_path, std::filesystem::path, "filePath");
  TAKE_ARG(content, std::string, "content");
  return call_body(ctx.bodies.atomic_write, ctx, file_path.string(), content);
}

Answer run_check_for_update(const CallContext& ctx) {
  TAKE_ARG(target, std::optional<std::string>, "target");
  return call_body(ctx.bodies.check_for_update, ctx, ctx.app, target);
}

Answer run_download_and_install_update(const CallContext& ctx) {
  return call_body(ctx.bodies.download_and_install_update, ctx, ctx.app);
}

Answer run_scan_bluetooth_printers(const CallContext& ctx) {
  auto state = bluetooth_state(ctx);
  if (!state.ok()) return fail(state.error());
  return call_body(ctx.bodies.scan_bluetooth_printers, ctx, state.value());
}

Answer run_connect_bluetooth_printer(const CallContext& ctx) {
  TAKE_ARG(device_id, std::string, "deviceId");
  auto state = bluetooth_state(ctx);
  if (!state.ok()) return fail(state.error());
  return call_body(ctx.bodies.connect_bluetooth_printer, ctx, state.value(), device_id);
}

Answer run_disconnect_bluetooth_printer(const CallContext& ctx) {
  auto state = bluetooth_state(ctx);
  if (!state.ok()) return fail(state.error());
  return call_body(ctx.bodies.disconnect_bluetooth_printer, ctx, state.value());
}

Answer run_get_bluetooth_connection_status(const CallContext& ctx) {
  auto state = bluetooth_state(ctx);
  if (!state.ok()) return fail(state.error());
  return call_body(ctx.bodies.get_bluetooth_connection_status, ctx, state.value());
}

Answer run_print_bluetooth(const CallContext& ctx) {
  TAKE_ARG(data, Bytes, "data");
  auto state = bluetooth_state(ctx);
  if (!state.ok()) return fail(state.error());
  return call_body(ctx.bodies.print_bluetooth, ctx, state.value(), data);
}

Answer run_send_mqtt_message(const CallContext& ctx) {
  TAKE_ARG(broker_url, std::string, "brokerUrl");
  TAKE_ARG(topic, std::string, "topic");
  TAKE_ARG(message, std::string, "message");
  TAKE_ARG(qos, std::uint8_t, "qos");
  TAKE_ARG(retain, bool, "retain");
  TAKE_ARG(auth, std::optional<Auth>, "auth");
  return call_body(ctx.bodies.send_mqtt_message, ctx, broker_url, topic, message, qos, retain, auth);
}

Answer run_send_mqtt_messages_batch(const CallContext& ctx) {
  TAKE_ARG(broker_url, std::string, "brokerUrl");
  TAKE_ARG(topic, std::string, "topic");
  TAKE_ARG(messages, std::vector<std::string>, "messages");
  TAKE_ARG(qos, std::uint8_t, "qos");
  TAKE_ARG(retain, bool, "retain");
  TAKE_ARG(auth, std::optional<Auth>, "auth");
  TAKE_ARG(delay_ms, std::optional<std::uint64_t>, "delayMs");
  return call_body(ctx.bodies.send_mqtt_messages_batch, ctx, broker_url, topic, messages, qos, retain, auth,
                   delay_ms);
}

Answer run_get_mqtt_password(const CallContext& ctx) { return call_body(ctx.bodies.get_mqtt_password, ctx); }

Answer run_set_mqtt_password(const CallContext& ctx) {
  TAKE_ARG(password, std::string, "password");
  return call_body(ctx.bodies.set_mqtt_password, ctx, password);
}

#undef TAKE_ARG

using enum CommandMode;

const std::array<Entry, 17> kCommands{{
    {{"print", Sync}, run_print},
    {{"print_image_to_printer", Sync}, run_print_image_to_printer},
    {{"get_all_printers", Sync}, run_get_all_printers},
    {{"get_startup_file", Sync}, run_get_startup_file},
    {{"show_window", Sync}, run_show_window},
    {{"atomic_write", Async}, run_atomic_write},
    {{"check_for_update", Async}, run_check_for_update},
    {{"download_and_install_update", Async}, run_download_and_install_update},
    {{"scan_bluetooth_printers", Async}, run_scan_bluetooth_printers},
    {{"connect_bluetooth_printer", Async}, run_connect_bluetooth_printer},
    {{"disconnect_bluetooth_printer", Async}, run_disconnect_bluetooth_printer},
    {{"get_bluetooth_connection_status", Async}, run_get_bluetooth_connection_status},
    {{"print_bluetooth", Async}, run_print_bluetooth},
    {{"send_mqtt_message", Async}, run_send_mqtt_message},
    {{"send_mqtt_messages_batch", Async}, run_send_mqtt_messages_batch},
    // The broker password, kept in the desktop's secret store.
    {{"get_mqtt_password", Async}, run_get_mqtt_password},
    {{"set_mqtt_password", Async}, run_set_mqtt_password},
}};

const Entry* find_command(std::string_view name) {
  for (const auto& entry : kCommands)
    if (entry.info.name == name) return &entry;  // exact, byte for byte
  return nullptr;
}

// Takes the arguments, runs the body and answers the call, whatever happens:
// an exception escaping a body is logged and answered as an error text, so
// the interface never waits for an answer that does not come. It is not a
// fatal error, so no error report is made of it.
void run_and_answer(const Entry& entry, const CommandBodies& bodies, shell::AppHandle app, const json& arguments,
                    bool bytes_payload, const std::string& window_label, const shell::ResponderPtr& responder) {
  const std::string_view name = entry.info.name;
  std::string failure;
  try {
    const CommandArgs args(std::string(name), arguments, bytes_payload);
    responder->answer(entry.run(CallContext{bodies, app, args, window_label}));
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

const std::vector<CommandInfo>& command_list() {
  static const std::vector<CommandInfo> list = [] {
    std::vector<CommandInfo> out;
    for (const auto& entry : kCommands) out.push_back(entry.info);
    return out;
  }();
  return list;
}

bool invoke_handler(const std::shared_ptr<const CommandBodies>& bodies, shell::AppHandle app,
                    shell::Invocation& call) {
  const Entry* entry = find_command(call.command);
  if (entry == nullptr) return false;
  if (entry->info.mode == CommandMode::Sync) {
    run_and_answer(*entry, *bodies, app, call.arguments, call.bytes_payload, call.window_label, call.responder);
    return true;
  }
  // The task owns everything it needs; the arguments are read inside it, so
  // an argument error of an async command arrives as the task's answer.
  app.spawn([entry, bodies, app, arguments = std::move(call.arguments), bytes_payload = call.bytes_payload,
             window_label = call.window_label, responder = call.responder] {
    run_and_answer(*entry, *bodies, app, arguments, bytes_payload, window_label, responder);
  });
  return true;
}

shell::InvokeHandler make_invoke_handler(CommandBodies bodies) {
  auto shared = std::make_shared<const CommandBodies>(std::move(bodies));
  return [shared](shell::AppHandle app, shell::Invocation& call) { return invoke_handler(shared, app, call); };
}

}  // namespace vellanes::app
