#pragma once
// Our updater service: reads a release manifest, reports an update newer than
// the running version for the installation's target, downloads its package,
// checks its minisign signature and starts its installer.
//
// Manifest: {"version", "notes"?, "pub_date"?, "platforms": {"<target>":
// {"url", "signature"}}}, `signature` being the Base64 of the .minisig text.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/updater/datetime.hpp"
#include "shell/updater/http.hpp"
#include "shell/updater/installer.hpp"
#include "shell/updater/version.hpp"
#include "types/result.hpp"

namespace vellanes::shell::updater {

// "linux-x86_64" on this build's platform.
std::string default_target();
// The product token sent as user agent.
std::string user_agent();

// A manifest larger than this is refused unread.
inline constexpr std::size_t kManifestLimit = 1 << 20;

struct UpdaterConfig {
  std::string pubkey;  // Base64 of the two-line minisign public-key text
  Version current_version;
  std::vector<Url> endpoints;
  std::string target;
  HttpOptions http;
  // A manifest is small; a package may take a while on a slow line, but
  // not without anything arriving for a minute.
  TimeLimits manifest_limits{std::chrono::seconds(10), std::chrono::seconds(30), {}};
  TimeLimits package_limits{std::chrono::seconds(10), std::chrono::minutes(30), std::chrono::seconds(60)};
  InstallOptions install;
};

// An update a check found, with all it needs to be installed.
struct Update {
  std::string version;  // as the manifest writes it
  std::optional<OffsetDateTime> date;
  std::optional<std::string> body;
  std::string target;
  std::string download_url;
  std::string signature;  // Base64 of the .minisig text
  std::map<std::string, std::string> headers;
  std::shared_ptr<const UpdaterConfig> config;
};

class Updater {
 public:
  explicit Updater(std::shared_ptr<const UpdaterConfig> config) : config_(std::move(config)) {}
  // Reads the manifests in order until one answers; none when it offers no
  // newer version. `cancelled` abandons the check.
  Result<std::optional<Update>> check(const Cancelled& cancelled = {}) const;
  const UpdaterConfig& config() const { return *config_; }

 private:
  std::shared_ptr<const UpdaterConfig> config_;
};

class UpdaterBuilder {
 public:
  UpdaterBuilder(std::string pubkey, std::string current_version);
  // Every address must be https.
  Status endpoints(const std::vector<std::string>& urls);
  UpdaterBuilder& target(std::string target);
  UpdaterBuilder& ca_file(std::string path);
  UpdaterBuilder& install_options(InstallOptions options);
  UpdaterBuilder& time_limits(TimeLimits manifest, TimeLimits package);
  Result<Updater> build() &&;

 private:
  UpdaterConfig config_;
  std::string current_version_text_;
  std::vector<std::string> endpoint_texts_;
};

// Reads the manifest text; exposed for the tests of its many malformed forms.
Result<std::optional<Update>> read_manifest(std::string_view text, const UpdaterConfig& config);

using ChunkCallback = std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> content_length)>;
using FinishedCallback = std::function<void()>;

// Downloads the package into a file of its own, never holding it in memory:
// `on_chunk` for every chunk before it is kept, `on_finished` once the body
// is complete. `cancelled` abandons the download.
Result<PackageFile> download(const Update& update, const ChunkCallback& on_chunk, const FinishedCallback& on_finished,
                             const Cancelled& cancelled = {});
// Checks the signature over the file's content.
Status verify(const Update& update, const PackageFile& package);
// Starts the installer of the verified package.
Result<StartedInstaller> install(const Update& update, PackageFile& package);
// The package, once its signature checks out; a prehashed signature is
// hashed on a thread of its own that follows the file as it is written.
Result<PackageFile> download_and_verify(const Update& update, const ChunkCallback& on_chunk,
                                        const FinishedCallback& on_finished, const Cancelled& cancelled = {});
// download, verify, install; nothing runs unless the signature checks out.
Result<StartedInstaller> download_and_install(const Update& update, const ChunkCallback& on_chunk,
                                              const FinishedCallback& on_finished, const Cancelled& cancelled = {});

}  // namespace vellanes::shell::updater
