// The broker password in a real Secret Service (gnome-keyring on a private
// D-Bus session bus started by the test).
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>

#include "commands/mqtt/mqtt.hpp"
#include "shell/core/logging.hpp"
#include "tests/peers/secret_service.hpp"

namespace vellanes::commands::mqtt {
namespace {

bool any_record_contains(const log::Capture& capture, const std::string& text) {
  for (const auto& m : capture.messages())
    if (m.find(text) != std::string::npos) return true;
  return false;
}

TEST(MqttPassword, IsKeptInTheSecretServiceAcrossARestart) {
  test_peers::SecretService service;
  secret_service_disconnect();
  log::Capture capture;

  auto nothing = get_mqtt_password();
  ASSERT_TRUE(nothing.ok()) << nothing.error();
  EXPECT_FALSE(nothing.value().has_value());

  const std::string password = "s3cret-Pässwörd \"quoted\"";
  ASSERT_TRUE(set_mqtt_password("first").ok());
  auto stored = set_mqtt_password(password);  // replaces the one entry
  ASSERT_TRUE(stored.ok()) << stored.error();
  auto read = get_mqtt_password();
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value(), password);

  // A new program against a new keyring daemon on the same keyring files.
  secret_service_disconnect();
  service.restart_keyring();
  auto after_restart = get_mqtt_password();
  ASSERT_TRUE(after_restart.ok()) << after_restart.error();
  EXPECT_EQ(after_restart.value(), password);

  // An emptied field stores the empty text, which is not the same as none.
  ASSERT_TRUE(set_mqtt_password("").ok());
  EXPECT_EQ(get_mqtt_password().value(), std::optional<std::string>(""));

  EXPECT_FALSE(any_record_contains(capture, password));
  EXPECT_FALSE(any_record_contains(capture, "first"));
  EXPECT_EQ(service.keyring_files().find(password), std::string::npos);  // never in the clear on disk
}

TEST(MqttPasswordWithoutService, FailsWithoutEchoingThePassword) {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vellanes-bus", 1);
  secret_service_disconnect();
  log::Capture capture;
  const std::string password = "hunter2-do-not-echo";
  auto stored = set_mqtt_password(password);
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error().rfind("Failed to save the MQTT password in the credential store: ", 0), 0u)
      << stored.error();
  EXPECT_EQ(stored.error().find(password), std::string::npos);
  auto read = get_mqtt_password();
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().rfind("Failed to read the MQTT password from the credential store: ", 0), 0u)
      << read.error();
  EXPECT_FALSE(any_record_contains(capture, password));
}

}  // namespace
}  // namespace vellanes::commands::mqtt
