#pragma once
// The dispatcher of the program's own native commands: a fixed table of
// fifteen names, each run either at once on the window thread (sync) or as a
// task of the worker pool (async). Service calls ("plugin:...") never get here.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/bluetooth/bluetooth.hpp"
#include "commands/mqtt/mqtt.hpp"
#include "shell/core/app.hpp"
#include "types/app_state.hpp"
#include "types/json.hpp"
#include "types/result.hpp"

namespace vellanes::app {

// What a body answers: its result already serialised (null for nothing),
// keeping the key order of its record, or its error text, which goes back to
// the interface unchanged.
using Answer = Result<ordered_json>;
using Bytes = std::vector<std::uint8_t>;

// The command bodies the dispatcher calls, one a command. Production wiring
// is production_command_bodies() (command_table.hpp); tests put fakes here.
// A body left empty answers that the command is not available.
struct CommandBodies {
  // sync
  std::function<Answer(const std::string& printer, const Bytes& data)> print;
  std::function<Answer(const std::string& printer_name, const Bytes& png_data, std::uint32_t width_mm,
                       std::uint32_t height_mm)>
      print_image_to_printer;
  std::function<Answer()> get_all_printers;
  std::function<Answer(AppState& state)> get_startup_file;
  std::function<Answer(shell::Window& window)> show_window;
  // async
  std::function<Answer(const std::string& file_path, const std::string& content)> atomic_write;
  std::function<Answer(shell::AppHandle app, const std::optional<std::string>& target)> check_for_update;
  std::function<Answer(shell::AppHandle app)> download_and_install_update;
  std::function<Answer(const commands::bluetooth::SharedBluetoothState& state)> scan_bluetooth_printers;
  std::function<Answer(const commands::bluetooth::SharedBluetoothState& state, const std::string& device_id)>
      connect_bluetooth_printer;
  std::function<Answer(const commands::bluetooth::SharedBluetoothState& state)> disconnect_bluetooth_printer;
  std::function<Answer(const commands::bluetooth::SharedBluetoothState& state)> get_bluetooth_connection_status;
  std::function<Answer(const commands::bluetooth::SharedBluetoothState& state, const Bytes& data)> print_bluetooth;
  std::function<Answer(const std::string& broker_url, const std::string& topic, const std::string& message,
                       std::uint8_t qos, bool retain, const std::optional<commands::mqtt::Auth>& auth)>
      send_mqtt_message;
  std::function<Answer(const std::string& broker_url, const std::string& topic,
                       const std::vector<std::string>& messages, std::uint8_t qos, bool retain,
                       const std::optional<commands::mqtt::Auth>& auth, std::optional<std::uint64_t> delay_ms)>
      send_mqtt_messages_batch;
  std::function<Answer()> get_mqtt_password;
  std::function<Answer(const std::string& password)> set_mqtt_password;
};

enum class CommandMode { Sync, Async };

struct CommandInfo {
  std::string_view name;
  CommandMode mode;
};

// The commands, in the order of the command table: the fifteen of the
// bridge, then the two of the broker password.
const std::vector<CommandInfo>& command_list();

// Dispatches one call. Returns false (declined, nothing answered) for a name
// outside the list, compared byte for byte; otherwise answers the call, at
// once for a sync command or later from the task for an async one, and
// returns true. Shared state is taken from `app`: AppState for
// get_startup_file, the SharedBluetoothState for the Bluetooth commands.
bool invoke_handler(const std::shared_ptr<const CommandBodies>& bodies, shell::AppHandle app,
                    shell::Invocation& call);

// The dispatcher as the shell installs it.
shell::InvokeHandler make_invoke_handler(CommandBodies bodies);

}  // namespace vellanes::app
