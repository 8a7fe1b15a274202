#include "app/command_table.hpp"

#include "commands/application/application.hpp"
#include "commands/bluetooth/bluetooth.hpp"
#include "commands/file_operations/atomic_write.hpp"
#include "commands/mqtt/mqtt.hpp"
#include "commands/printing/printing.hpp"
#include "commands/updater/updater.hpp"

namespace vellanes::app {
namespace {

namespace application = commands::application;
namespace bluetooth = commands::bluetooth;
namespace file_operations = commands::file_operations;
namespace mqtt = commands::mqtt;
namespace printing = commands::printing;
namespace updater = commands::updater;

// Nothing on success is answered as null; records keep their key order.
Answer to_answer(Status status) {
  if (!status.ok()) return fail(status.error());
  return ordered_json(nullptr);
}

Answer to_answer(Result<std::optional<std::string>> result) {
  if (!result.ok()) return fail(result.error());
  return result.value() ? ordered_json(*result.value()) : ordered_json(nullptr);
}

template <class T>
Answer to_answer(Result<T> result) {
  if (!result.ok()) return fail(result.error());
  return ordered_json(std::move(result).value());
}

}  // namespace

CommandBodies production_command_bodies() {
  CommandBodies b;
  b.print = [](const std::string& printer, const Bytes& data) { return to_answer(printing::print(printer, data)); };
  b.print_image_to_printer = [](const std::string& printer_name, const Bytes& png_data, std::uint32_t width_mm,
                                std::uint32_t height_mm) {
    return to_answer(printing::print_image_to_printer(printer_name, png_data, width_mm, height_mm));
  };
  b.get_all_printers = []() -> Answer { return ordered_json(printing::get_all_printers()); };
  b.get_startup_file = [](AppState& state) -> Answer {
    auto path = application::get_startup_file(state);
    return path ? ordered_json(*path) : ordered_json(nullptr);
  };
  b.show_window = [](shell::Window& window) { return to_answer(application::show_window(window)); };
  b.atomic_write = [](const std::string& file_path, const std::string& content) {
    return to_answer(file_operations::atomic_write(file_path, content));
  };
  b.check_for_update = [](shell::AppHandle app, const std::optional<std::string>& target) {
    auto info = updater::check_for_update(app, target);
    if (!info.ok()) return Answer(fail(info.error()));
    return Answer(updater::to_ordered_json(info.value()));
  };
  b.download_and_install_update = [](shell::AppHandle app) {
    return to_answer(updater::download_and_install_update(app));
  };
  b.scan_bluetooth_printers = [](const bluetooth::SharedBluetoothState& state) {
    return to_answer(bluetooth::scan_bluetooth_printers(state));
  };
  b.connect_bluetooth_printer = [](const bluetooth::SharedBluetoothState& state, const std::string& device_id) {
    return to_answer(bluetooth::connect_bluetooth_printer(state, device_id));
  };
  b.disconnect_bluetooth_printer = [](const bluetooth::SharedBluetoothState& state) {
    return to_answer(bluetooth::disconnect_bluetooth_printer(state));
  };
  b.get_bluetooth_connection_status = [](const bluetooth::SharedBluetoothState& state) {
    return to_answer(bluetooth::get_bluetooth_connection_status(state));
  };
  b.print_bluetooth = [](const bluetooth::SharedBluetoothState& state, const Bytes& data) {
    return to_answer(bluetooth::print_bluetooth(state, data));
  };
  b.send_mqtt_message = [](const std::string& broker_url, const std::string& topic, const std::string& message,
                           std::uint8_t qos, bool retain, const std::optional<mqtt::Auth>& auth) {
    return to_answer(mqtt::send_mqtt_message(broker_url, topic, message, qos, retain, auth));
  };
  b.get_mqtt_password = [] { return to_answer(mqtt::get_mqtt_password()); };
  b.set_mqtt_password = [](const std::string& password) { return to_answer(mqtt::set_mqtt_password(password)); };
  b.send_mqtt_messages_batch = [](const std::string& broker_url, const std::string& topic,
                                  const std::vector<std::string>& messages, std::uint8_t qos, bool retain,
                                  const std::optional<mqtt::Auth>& auth, std::optional<std::uint64_t> delay_ms) {
    return to_answer(mqtt::send_mqtt_messages_batch(broker_url, topic, messages, qos, retain, auth, delay_ms));
  };
  return b;
}

}  // namespace vellanes::app
