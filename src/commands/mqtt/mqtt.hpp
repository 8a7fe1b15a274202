#pragma once
// Publishing ticket messages to an MQTT broker, one connection per batch.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "types/result.hpp"

namespace vellanes::commands::mqtt {

struct Auth {
  std::optional<std::string> username;
  std::optional<std::string> password;
};

Status send_mqtt_message(const std::string& broker_url, const std::string& topic, const std::string& message,
                         std::uint8_t qos, bool retain, const std::optional<Auth>& auth);
Status send_mqtt_messages_batch(const std::string& broker_url, const std::string& topic,
                                const std::vector<std::string>& messages, std::uint8_t qos, bool retain,
                                const std::optional<Auth>& auth, std::optional<std::uint64_t> delay_ms);

// The routine behind both commands: one MQTT 3.1.1 connection for the whole
// list, a pause after each message (100 ms when absent; at most 50 ms at
// QoS 0), then the acknowledgements, then DISCONNECT. Blocks the calling
// thread until it is done: the pauses plus at most about 18 seconds. Progress
// goes to standard output and standard error as "MQTT: ..." lines.
Status publish_messages(const std::string& broker_url, const std::string& topic,
                        const std::vector<std::string>& messages, std::uint8_t qos, bool retain,
                        const std::optional<Auth>& auth, std::optional<std::uint64_t> pause_ms);

// "vellanes-{pid}-{ms}"; never the same twice within one process.
std::string mqtt_client_id();

// The broker password in the desktop's Secret Service (libsecret), one entry
// of the schema "com.vellanes.mqtt". None when the entry does not exist. The
// password is never logged and never part of an error text.
Result<std::optional<std::string>> get_mqtt_password();
Status set_mqtt_password(const std::string& password);

}  // namespace vellanes::commands::mqtt
