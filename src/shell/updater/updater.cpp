#include "shell/updater/updater.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "shell/core/json_input.hpp"
#include "shell/updater/minisign.hpp"
#include "types/json.hpp"

#ifndef VELLANES_UPDATER_VERSION
#define VELLANES_UPDATER_VERSION "1.0.0"
#endif

namespace vellanes::shell::updater {
namespace {

bool has_header(const std::map<std::string, std::string>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) {
    return h.first.size() == name.size() &&
           std::equal(h.first.begin(), h.first.end(), name.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
  });
}

Result<std::optional<Update>> fetch_manifest(const Url& endpoint, const UpdaterConfig& config) {
  std::string text;
  HttpRequest request{endpoint.text, {{"Accept", "application/json"}}};
  auto response = http_get(request, config.http, [&](std::span<const std::uint8_t> chunk, auto) {
    text.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return true;
  });
  if (!response) return fail(response.error());
  const long status = response.value().status;
  if (status < 200 || status > 299)
    return fail(fmt::format("the manifest request to {} failed with status: {}", endpoint.text, status_text(status)));
  return read_manifest(text, config);
}

}  // namespace

std::string default_target() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
  return "linux-unknown";
#endif
}

std::string user_agent() { return "vellanes-updater/" VELLANES_UPDATER_VERSION; }

Result<std::optional<Update>> read_manifest(std::string_view text, const UpdaterConfig& config) {
  auto parsed = parse_json_input(text);
  if (!parsed) return fail(fmt::format("the manifest is not valid JSON: {}", parsed.error()));
  const json& manifest = parsed.value();
  if (!manifest.is_object()) return fail("the manifest is not a JSON object");

  auto version_it = manifest.find("version");
  if (version_it == manifest.end() || !version_it->is_string()) return fail("the manifest has no version text");
  const std::string version_text = version_it->get<std::string>();
  auto version = parse_version(version_text);
  if (!version) return fail(fmt::format("the manifest's version is invalid: {}", version.error()));

  std::optional<std::string> notes;
  if (auto it = manifest.find("notes"); it != manifest.end() && !it->is_null()) {
    if (!it->is_string()) return fail("the manifest's notes are not a text");
    notes = it->get<std::string>();
  }

  std::optional<OffsetDateTime> date;
  if (auto it = manifest.find("pub_date"); it != manifest.end() && !it->is_null()) {
    if (!it->is_string()) return fail("the manifest's pub_date is not a text");
    auto parsed = parse_rfc3339(it->get<std::string>());
    if (!parsed) return fail(fmt::format("the manifest's pub_date is invalid: {}", parsed.error()));
    date = parsed.value();
  }

  auto platforms = manifest.find("platforms");
  if (platforms == manifest.end() || !platforms->is_object()) return fail("the manifest has no platforms object");

  if (!(version.value() > config.current_version)) return std::optional<Update>();

  auto entry = platforms->find(config.target);
  if (entry == platforms->end())
    return fail(fmt::format("the manifest offers version {} but has no entry for target {}", version_text,
                            config.target));
  if (!entry->is_object()) return fail(fmt::format("the manifest's entry for {} is not an object", config.target));
  auto url_it = entry->find("url");
  if (url_it == entry->end() || !url_it->is_string())
    return fail(fmt::format("the manifest's entry for {} has no url", config.target));
  auto url = parse_url(url_it->get<std::string>());
  if (!url) return fail(fmt::format("the manifest's url for {} is invalid: {}", config.target, url.error()));
  if (auto allowed = check_url_allowed(url.value()); !allowed)
    return fail(fmt::format("the manifest's url for {} is refused: {}", config.target, allowed.error()));
  auto sig_it = entry->find("signature");
  if (sig_it == entry->end() || !sig_it->is_string() || sig_it->get_ref<const std::string&>().empty())
    return fail(fmt::format("the manifest's entry for {} has no signature", config.target));

  Update update;
  update.version = version_text;
  update.date = date;
  update.body = std::move(notes);
  update.target = config.target;
  update.download_url = url.value().text;
  update.signature = sig_it->get<std::string>();
  return std::optional<Update>(std::move(update));
}

Result<std::optional<Update>> Updater::check() const {
  if (config_->endpoints.empty()) return fail("no manifest address is set");
  std::string last_error;
  for (const auto& endpoint : config_->endpoints) {
    auto found = fetch_manifest(endpoint, *config_);
    if (found) {
      if (found.value()) found.value()->config = config_;
      return found;
    }
    last_error = found.error();
  }
  return fail(last_error);
}

UpdaterBuilder::UpdaterBuilder(std::string pubkey, std::string current_version)
    : current_version_text_(std::move(current_version)) {
  config_.pubkey = std::move(pubkey);
  config_.target = default_target();
  config_.http.user_agent = user_agent();
}

Status UpdaterBuilder::endpoints(const std::vector<std::string>& urls) {
  std::vector<Url> parsed;
  for (const auto& text : urls) {
    auto url = parse_url(text);
    if (!url) return fail(fmt::format("invalid address {}: {}", text, url.error()));
    if (auto allowed = check_url_allowed(url.value()); !allowed)
      return fail(allowed.error());
    parsed.push_back(std::move(url).value());
  }
  config_.endpoints = std::move(parsed);
  return success();
}

UpdaterBuilder& UpdaterBuilder::target(std::string target) {
  config_.target = std::move(target);
  return *this;
}
UpdaterBuilder& UpdaterBuilder::ca_file(std::string path) {
  config_.http.ca_file = std::move(path);
  return *this;
}
UpdaterBuilder& UpdaterBuilder::install_options(InstallOptions options) {
  config_.install = std::move(options);
  return *this;
}

Result<Updater> UpdaterBuilder::build() && {
  if (config_.pubkey.empty()) return fail("the updater configuration has no public key");
  auto version = parse_version(current_version_text_);
  if (!version) return fail(fmt::format("the application's own version is invalid: {}", version.error()));
  config_.current_version = version.value();
  if (config_.endpoints.empty()) return fail("no manifest address is set");
  return Updater(std::make_shared<const UpdaterConfig>(std::move(config_)));
}

PackageBuffer::~PackageBuffer() { std::free(data_); }

PackageBuffer::PackageBuffer(PackageBuffer&& o) noexcept : data_(o.data_), size_(o.size_), capacity_(o.capacity_) {
  o.data_ = nullptr;
  o.size_ = o.capacity_ = 0;
}

PackageBuffer& PackageBuffer::operator=(PackageBuffer&& o) noexcept {
  if (this != &o) {
    std::free(data_);
    data_ = o.data_;
    size_ = o.size_;
    capacity_ = o.capacity_;
    o.data_ = nullptr;
    o.size_ = o.capacity_ = 0;
  }
  return *this;
}

bool PackageBuffer::append(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return true;
  if (bytes.size() > SIZE_MAX - size_) return false;
  if (size_ + bytes.size() > capacity_) {
    std::size_t wanted = std::max<std::size_t>(capacity_ <= SIZE_MAX / 2 ? capacity_ * 2 : size_ + bytes.size(), 256 * 1024);
    wanted = std::max(wanted, size_ + bytes.size());
    auto* grown = static_cast<std::uint8_t*>(std::realloc(data_, wanted));
    if (!grown) return false;
    data_ = grown;
    capacity_ = wanted;
  }
  std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
  return true;
}

namespace {

Result<PackageBuffer> fetch_package(const Update& update, const ChunkCallback& on_chunk,
                                    const FinishedCallback& on_finished, minisign::StreamVerifier* verifier) {
  if (!update.config) return fail("the update carries no updater configuration");
  HttpRequest request{update.download_url, update.headers};
  if (!has_header(request.headers, "Accept")) request.headers["Accept"] = "application/octet-stream";
  PackageBuffer package;
  bool out_of_memory = false;
  auto response = http_get(request, update.config->http,
                           [&](std::span<const std::uint8_t> chunk, std::optional<std::uint64_t> length) {
                             if (on_chunk) on_chunk(chunk.size(), length);
                             if (!package.append(chunk)) {
                               out_of_memory = true;
                               return false;
                             }
                             if (verifier) verifier->update(chunk);
                             return true;
                           });
  if (out_of_memory) return fail(fmt::format("the package does not fit in memory ({} bytes kept)", package.size()));
  if (!response) return fail(response.error());
  const long status = response.value().status;
  if (status < 200 || status > 299)
    return fail(fmt::format("`Download request failed with status: {}`", status_text(status)));
  if (on_finished) on_finished();
  return package;
}

}  // namespace

Result<PackageBuffer> download(const Update& update, const ChunkCallback& on_chunk,
                               const FinishedCallback& on_finished) {
  return fetch_package(update, on_chunk, on_finished, nullptr);
}

Status verify(const Update& update, std::span<const std::uint8_t> package) {
  if (!update.config) return fail("the update carries no updater configuration");
  auto checked = minisign::verify(update.config->pubkey, update.signature, package);
  if (!checked) return fail(fmt::format("the package's signature is refused: {}", checked.error()));
  return success();
}

Result<StartedInstaller> install(const Update& update, std::span<const std::uint8_t> package) {
  if (!update.config) return fail("the update carries no updater configuration");
  return install_package(package, update.download_url, update.config->install);
}

Result<PackageBuffer> download_and_verify(const Update& update, const ChunkCallback& on_chunk,
                                          const FinishedCallback& on_finished) {
  if (!update.config) return fail("the update carries no updater configuration");
  // A key or signature that cannot be read is reported after the download,
  // like a signature that does not match.
  auto verifier = minisign::StreamVerifier::create(update.config->pubkey, update.signature);
  auto package = fetch_package(update, on_chunk, on_finished, verifier.ok() ? &verifier.value() : nullptr);
  if (!package) return fail(package.error());
  if (!verifier) return fail(fmt::format("the package's signature is refused: {}", verifier.error()));
  if (auto ok = verifier.value().finish(package.value().bytes()); !ok)
    return fail(fmt::format("the package's signature is refused: {}", ok.error()));
  return package;
}

Result<StartedInstaller> download_and_install(const Update& update, const ChunkCallback& on_chunk,
                                              const FinishedCallback& on_finished) {
  auto package = download_and_verify(update, on_chunk, on_finished);
  if (!package) return fail(package.error());
  return install(update, package.value().bytes());
}

}  // namespace vellanes::shell::updater
