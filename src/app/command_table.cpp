#include "app/command_table.hpp"

#include <filesystem>

#include "commands/application/application.hpp"
#include "commands/bluetooth/bluetooth.hpp"
#include "commands/file_operations/atomic_write.hpp"
#include "commands/file_operations/kept_document.hpp"
#include "commands/file_operations/read_document.hpp"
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

using enum CommandMode;
using Path = std::filesystem::path;
using Text = std::string;
using OptionalText = std::optional<std::string>;
using OptionalAuth = std::optional<mqtt::Auth>;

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

// A body over the shared Bluetooth state, taken after the arguments.
template <class F>
Answer with_bluetooth(const CommandCall& call, F body) {
  auto state = call.bluetooth();
  if (!state.ok()) return fail(state.error());
  return to_answer(body(state.value()));
}

}  // namespace

const CommandTable& command_table() {
  static const CommandTable table{
      {"print", Sync, takes<Text, Bytes>({"printer", "data"}, [](const CommandCall&, const Text& printer, const Bytes& data) {
         return to_answer(printing::print(printer, data));
       })},
      {"print_image_to_printer", Sync,
       takes<Text, Bytes, std::uint32_t, std::uint32_t>(
           {"printerName", "pngData", "widthMm", "heightMm"},
           [](const CommandCall&, const Text& printer, const Bytes& png, std::uint32_t width_mm, std::uint32_t height_mm) {
             return to_answer(printing::print_image_to_printer(printer, png, width_mm, height_mm));
           })},
      {"get_all_printers", Sync, [](const CommandCall&) -> Answer { return ordered_json(printing::get_all_printers()); }},
      {"get_startup_file", Sync,
       [](const CommandCall& call) -> Answer {
         auto state = call.app_state();
         if (!state.ok()) return fail(state.error());
         auto path = application::get_startup_file(*state.value());
         return path ? ordered_json(*path) : ordered_json(nullptr);
       }},
      {"show_window", Sync,
       [](const CommandCall& call) -> Answer {
         auto window = call.window();
         if (!window.ok()) return fail(window.error());
         return to_answer(application::show_window(*window.value()));
       }},
      // With an expected version, the write is refused (answered as a record)
      // when another program changed or removed the document since.
      // The open document's own save asks the host to keep its records
      // (`keep`), and later sends only what changed since (`base`, the
      // revision of the kept records, with `runs` and `count`: see
      // KeptDocument); both are answered as a record with the new revision.
      // Changes that do not fit the kept records are refused, nothing written,
      // and the page sends the whole text.
      // The text is read where the call's arguments hold it: a document's
      // text is not copied on its way to the file.
      {"atomic_write", Async,
       takes<Path, std::string_view, OptionalText, std::optional<bool>, OptionalText, std::optional<std::vector<std::uint64_t>>,
             std::optional<std::uint64_t>>(
           {"filePath", "content", "expectedVersion", "keep", "base", "runs", "count"},
           [](const CommandCall&, const Path& file, std::string_view content, const OptionalText& expected,
              const std::optional<bool>& keep, const OptionalText& base,
              const std::optional<std::vector<std::uint64_t>>& runs, const std::optional<std::uint64_t>& count) -> Answer {
             if (base) {
               if (!runs || !count) return fail(std::string("A save of the changes needs their runs and count"));
               auto saved = file_operations::kept_document().save_changes(file.string(), *base, *runs, content, *count, expected);
               if (!saved.ok()) return fail(saved.error());
               return file_operations::to_ordered_json(saved.value());
             }
             if (keep.value_or(false)) {
               auto saved = file_operations::kept_document().save_whole(file.string(), content, expected);
               if (!saved.ok()) return fail(saved.error());
               return file_operations::to_ordered_json(saved.value());
             }
             if (!expected) return to_answer(file_operations::atomic_write(file.string(), content));
             auto write = file_operations::atomic_write_unchanged(file.string(), content, *expected);
             if (!write.ok()) return fail(write.error());
             return file_operations::to_ordered_json(write.value());
           }),
       shell::Lane::Saves},
      {"check_for_update", Async, takes<OptionalText>({"target"}, [](const CommandCall& call, const OptionalText& target) -> Answer {
         auto info = updater::check_for_update(call.app(), target);
         if (!info.ok()) return fail(info.error());
         return updater::to_ordered_json(info.value());
       })},
      {"download_and_install_update", Async,
       [](const CommandCall& call) { return to_answer(updater::download_and_install_update(call.app())); }},
      {"scan_bluetooth_printers", Async,
       [](const CommandCall& call) { return with_bluetooth(call, bluetooth::scan_bluetooth_printers); }},
      {"connect_bluetooth_printer", Async, takes<Text>({"deviceId"}, [](const CommandCall& call, const Text& device_id) {
         return with_bluetooth(call, [&](const auto& state) { return bluetooth::connect_bluetooth_printer(state, device_id); });
       })},
      {"disconnect_bluetooth_printer", Async,
       [](const CommandCall& call) { return with_bluetooth(call, bluetooth::disconnect_bluetooth_printer); }},
      {"get_bluetooth_connection_status", Async,
       [](const CommandCall& call) { return with_bluetooth(call, bluetooth::get_bluetooth_connection_status); }},
      {"print_bluetooth", Async, takes<Bytes>({"data"}, [](const CommandCall& call, const Bytes& data) {
         return with_bluetooth(call, [&](const auto& state) { return bluetooth::print_bluetooth(state, data); });
       })},
      {"send_mqtt_message", Async,
       takes<Text, Text, Text, std::uint8_t, bool, OptionalAuth>(
           {"brokerUrl", "topic", "message", "qos", "retain", "auth"},
           [](const CommandCall&, const Text& url, const Text& topic, const Text& message, std::uint8_t qos, bool retain,
              const OptionalAuth& auth) { return to_answer(mqtt::send_mqtt_message(url, topic, message, qos, retain, auth)); })},
      {"send_mqtt_messages_batch", Async,
       takes<Text, Text, std::vector<std::string>, std::uint8_t, bool, OptionalAuth, std::optional<std::uint64_t>>(
           {"brokerUrl", "topic", "messages", "qos", "retain", "auth", "delayMs"},
           [](const CommandCall&, const Text& url, const Text& topic, const std::vector<std::string>& messages,
              std::uint8_t qos, bool retain, const OptionalAuth& auth, std::optional<std::uint64_t> delay_ms) {
             return to_answer(mqtt::send_mqtt_messages_batch(url, topic, messages, qos, retain, auth, delay_ms));
           })},
      // The broker password, kept in the desktop's secret store.
      {"get_mqtt_password", Async, [](const CommandCall&) { return to_answer(mqtt::get_mqtt_password()); }},
      {"set_mqtt_password", Async, takes<Text>({"password"}, [](const CommandCall&, const Text& password) {
         return to_answer(mqtt::set_mqtt_password(password));
       })},
      // A document file, read off the window thread with its version.
      {"read_document", Async, takes<Path>({"filePath"}, [](const CommandCall&, const Path& file) {
         return file_operations::read_document(file.string());
       })},
  };
  return table;
}

}  // namespace vellanes::app
