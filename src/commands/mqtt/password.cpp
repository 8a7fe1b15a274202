// The broker password in the Secret Service. Nothing here logs, and no error
// text carries the password.
#include <libsecret/secret.h>

#include <fmt/format.h>

#include "commands/mqtt/mqtt.hpp"

namespace vellanes::commands::mqtt {
namespace {

const SecretSchema* password_schema() {
  static const SecretSchema schema = {
      "com.vellanes.mqtt",
      SECRET_SCHEMA_NONE,
      {
          {"entry", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

constexpr const char* kEntry = "broker-password";
constexpr const char* kLabel = "Vellanes MQTT broker password";

std::string error_text(const char* what, GError* error) {
  std::string text = fmt::format("{}: {}", what, error != nullptr && error->message ? error->message : "unknown error");
  if (error != nullptr) g_error_free(error);
  return text;
}

}  // namespace

Result<std::optional<std::string>> get_mqtt_password() {
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(password_schema(), nullptr, &error, "entry", kEntry, nullptr);
  if (error != nullptr) return fail(error_text("Failed to read the MQTT password from the credential store", error));
  if (secret == nullptr) return std::optional<std::string>{};
  std::optional<std::string> password(secret);
  secret_password_free(secret);
  return password;
}

Status set_mqtt_password(const std::string& password) {
  GError* error = nullptr;
  gboolean stored = secret_password_store_sync(password_schema(), SECRET_COLLECTION_DEFAULT, kLabel, password.c_str(),
                                               nullptr, &error, "entry", kEntry, nullptr);
  if (error != nullptr || !stored)
    return fail(error_text("Failed to save the MQTT password in the credential store", error));
  return success();
}

}  // namespace vellanes::commands::mqtt
