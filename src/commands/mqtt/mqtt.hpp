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

}  // namespace vellanes::commands::mqtt
