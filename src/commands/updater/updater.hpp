#pragma once
// Software update: check the channel's manifest, keep the update found,
// download, verify and install it.
#include <mutex>
#include <optional>
#include <string>

#include "shell/core/app.hpp"
#include "types/json.hpp"
#include "types/result.hpp"

namespace vellanes::commands::updater {

struct Update;  // an update found by a check

struct PendingUpdate {
  std::mutex mutex;
  std::shared_ptr<Update> update;
};

struct UpdateInfo {
  std::string version;
  std::optional<std::string> date;
  std::optional<std::string> body;
  bool available = false;
};
void to_json(json& j, const UpdateInfo& u);

Result<UpdateInfo> check_for_update(shell::AppHandle app, const std::optional<std::string>& target);
Status download_and_install_update(shell::AppHandle app);

}  // namespace vellanes::commands::updater
