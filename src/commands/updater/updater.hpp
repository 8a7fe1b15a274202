#pragma once
// Software update: check the channel's manifest, keep the update found,
// download, verify and install it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "shell/core/app.hpp"
#include "shell/updater/updater.hpp"
#include "types/json.hpp"
#include "types/result.hpp"

namespace vellanes::commands::updater {

inline constexpr std::string_view kLogTarget = "vellane_lib::commands::updater";
inline constexpr std::string_view kDownloadEvent = "update-download-event";

using Update = shell::updater::Update;  // an update found by a check

// The update found by the newest check, handed from the check to the install.
struct PendingUpdate {
  std::mutex mutex;
  std::shared_ptr<Update> update;
  // Checks are numbered as they start. A check keeps its update only when no
  // check started after it has answered already, so a slow check started
  // before a channel switch cannot replace what the newer check found.
  std::uint64_t checks_started = 0;
  std::uint64_t newest_answer = 0;
  // Set for the check that runs now: a newer check replaces it, which then
  // ends at once instead of waiting on the network.
  std::shared_ptr<std::atomic<bool>> running_check;
};

// The answer of a check that a newer one replaced.
inline constexpr std::string_view kReplacedCheck = "Error checking for updates: a newer check replaced this one";

struct UpdateInfo {
  std::string version;
  std::optional<std::string> date;
  std::optional<std::string> body;
  bool available = false;
};
// Keys in the order the interface reads them: version, date, body, available.
ordered_json to_ordered_json(const UpdateInfo& u);
void to_json(ordered_json& j, const UpdateInfo& u);
void to_json(json& j, const UpdateInfo& u);

// What the download reports to the interface.
struct UpdateDownloadEvent {
  struct Started {
    std::optional<std::uint64_t> content_length;
  };
  struct Progress {
    std::uint64_t chunk_length = 0;
  };
  struct Finished {};
  std::variant<Started, Progress, Finished> value;

  std::string_view name() const;  // "Started", "Progress", "Finished"
};
// {"event":"Started","data":{"content_length":5242880}}, ..., {"event":"Finished"}
ordered_json to_ordered_json(const UpdateDownloadEvent& e);
std::string write_update_download_event(const UpdateDownloadEvent& e);
Status emit_update_download_event(shell::AppHandle app, const UpdateDownloadEvent& e);

// Where the manifests live: the build's host (VELLANES_UPDATE_HOST). The test
// build (VELLANES_TEST_HOOKS) also reads $VELLANES_TEST_UPDATE_HOST and
// $VELLANES_TEST_UPDATE_CA_FILE; tests in the process may set both through
// `UpdaterHooks`. Every address is https.
struct UpdateHost {
  std::string base;     // scheme and host, no trailing "/"
  std::string ca_file;  // empty: the system's trust store
};
UpdateHost update_host(shell::AppHandle app);

// The manifest address of the channel stored under "updateChannel".
Result<std::string> resolve_update_endpoint(shell::AppHandle app);

// Seams for tests, registered as state; the running application has none.
struct UpdaterHooks {
  std::function<Status(const UpdateDownloadEvent&)> emit;
  shell::updater::Launcher launcher;
  std::function<void()> exit;
  std::filesystem::path updates_dir;
  std::string update_host;  // in place of the build's host
  std::string ca_file;      // the authority of that host's certificate
};

// The download's two callbacks: logs and events for every chunk and the end.
class DownloadReporter {
 public:
  explicit DownloadReporter(std::function<Status(const UpdateDownloadEvent&)> emit) : emit_(std::move(emit)) {}
  void chunk(std::size_t chunk_length, std::optional<std::uint64_t> content_length);
  void finished();

 private:
  void send(const UpdateDownloadEvent& e);
  std::function<Status(const UpdateDownloadEvent&)> emit_;
  bool started_ = false;
};

// Before the process makes way for an installer: saves the settings store
// and waits (at most `write_limit`) for the document writes that are running.
void prepare_exit(shell::AppHandle app, std::chrono::milliseconds write_limit = std::chrono::seconds(10));

Result<UpdateInfo> check_for_update(shell::AppHandle app, const std::optional<std::string>& target);
Status download_and_install_update(shell::AppHandle app);

}  // namespace vellanes::commands::updater
