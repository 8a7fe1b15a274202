/*
 * Finds a newer release on the update host and installs it. A check reads the channel from the
 * settings store, turns it into a manifest address, and asks an updater built from the configured
 * key and the running version; an update found is put into the shared PendingUpdate slot. An
 * install takes the update out of that slot, downloads it while DownloadReporter passes progress
 * on, and then lets pending writes reach the disk before the application exits. The slot's mutex
 * guards the update, the check numbers and the flag of the running check. Without an earlier check
 * that filled the slot, an install fails.
 */
#include "commands/updater/updater.hpp"

#include <fmt/format.h>

#include <cstdlib>

#include "commands/file_operations/atomic_write.hpp"
#include "shell/core/logging.hpp"
#include "shell/services/store.hpp"
#include "shell/updater/datetime.hpp"
#include "shell/updater/installer.hpp"

#ifndef VELLANES_UPDATE_HOST
// Applies when the build sets no host of its own. A manifest name is appended to it after a slash.
#define VELLANES_UPDATE_HOST "https://releases.vellanes.com"
#endif

namespace vellanes::commands::updater {
namespace {

constexpr std::string_view kStableManifest = "windows-x86_64.json";
constexpr std::string_view kBetaManifest = "beta.windows-x86_64.json";

void debug(std::string_view m) { log::debug(kLogTarget, m); }
void info(std::string_view m) { log::info(kLogTarget, m); }
void warn(std::string_view m) { log::warn(kLogTarget, m); }
void error(std::string_view m) { log::error(kLogTarget, m); }

// Accepts two stored shapes, a bare string and an object with a string under "value"; anything
// else, JSON null included, gives "stable". The string is returned as stored, without trimming or
// case folding, so {"value":"Beta"} gives "Beta" and the caller must deal with names it does not
// know.
std::string channel_from(const std::optional<json>& stored) {
  if (!stored) {
    debug("🔍 UPDATER - No updateChannel found in store, using default: stable");
    return "stable";
  }
  const json& value = *stored;
  debug(fmt::format("🔍 UPDATER - Converting value to string: {}", value.dump()));
  if (value.is_string()) {
    const auto& s = value.get_ref<const std::string&>();
    debug(fmt::format("🔍 UPDATER - Found direct string value: '{}'", s));
    return s;
  }
  if (value.is_object()) {
    debug("🔍 UPDATER - Found object, looking for 'value' field");
    auto it = value.find("value");
    if (it != value.end() && it->is_string()) {
      const auto& s = it->get_ref<const std::string&>();
      debug(fmt::format("🔍 UPDATER - Found string in 'value' field: '{}'", s));
      return s;
    }
    debug("🔍 UPDATER - No valid 'value' field found in object, using default: stable");
    return "stable";
  }
  debug("🔍 UPDATER - Value is neither string nor object, using default: stable");
  return "stable";
}

// Answers an empty string when the plugins, the updater section or the key is absent or has
// another type. The missing key is then reported when the updater is built, not here.
std::string configured_pubkey(shell::AppHandle app) {
  const auto& plugins = app.context().config.plugins;
  if (!plugins.is_object()) return {};
  auto updater = plugins.find("updater");
  if (updater == plugins.end() || !updater->is_object()) return {};
  auto pubkey = updater->find("pubkey");
  return pubkey != updater->end() && pubkey->is_string() ? pubkey->get<std::string>() : std::string();
}

// A version in the configuration wins; the package's three numbers are used when it is empty.
std::string running_version(shell::AppHandle app) {
  const auto& ctx = app.context();
  if (!ctx.config.version.empty()) return ctx.config.version;
  return fmt::format("{}.{}.{}", ctx.package.version.major, ctx.package.version.minor, ctx.package.version.patch);
}

// Null when no hooks are registered, so every caller has to test the pointer before use.
const UpdaterHooks* hooks_of(shell::AppHandle app) { return app.try_state<UpdaterHooks>(); }

// Called for an update that was found, hence the fixed true. A missing date or body stays empty
// and becomes null in the JSON.
UpdateInfo info_of(const Update& u) {
  UpdateInfo info;
  info.version = u.version;
  if (u.date) info.date = shell::updater::format_release_date(*u.date);
  info.body = u.body;
  info.available = true;
  return info;
}

}  // namespace

void to_json(ordered_json& j, const UpdateInfo& u) { j = to_ordered_json(u); }
// The two JSON types keep their objects differently, so the value is written as text and parsed
// again. The plain type does not keep the key order.
void to_json(json& j, const UpdateInfo& u) { j = json::parse(to_ordered_json(u).dump()); }

ordered_json to_ordered_json(const UpdateInfo& u) {
  ordered_json j = ordered_json::object();
  j["version"] = u.version;
  // An absent value is written as null and its key stays, so a reader finds all four keys in every
  // answer.
  j["date"] = u.date ? ordered_json(*u.date) : ordered_json(nullptr);
  j["body"] = u.body ? ordered_json(*u.body) : ordered_json(nullptr);
  j["available"] = u.available;
  return j;
}

std::string_view UpdateDownloadEvent::name() const {
  // The numbers are the positions of the alternatives in the variant. Reordering Started, Progress
  // and Finished in the header without changing this switch would mislabel the events.
  switch (value.index()) {
    case 0:
      return "Started";
    case 1:
      return "Progress";
    default:
      return "Finished";
  }
}

ordered_json to_ordered_json(const UpdateDownloadEvent& e) {
  ordered_json j = ordered_json::object();
  j["event"] = std::string(e.name());
  if (auto* s = std::get_if<UpdateDownloadEvent::Started>(&e.value)) {
    ordered_json data = ordered_json::object();
    data["content_length"] = s->content_length ? ordered_json(*s->content_length) : ordered_json(nullptr);
    j["data"] = std::move(data);
  } else if (auto* p = std::get_if<UpdateDownloadEvent::Progress>(&e.value)) {
    ordered_json data = ordered_json::object();
    data["chunk_length"] = p->chunk_length;
    j["data"] = std::move(data);
  }
  // Finished matches neither branch, so its object has no "data" key at all.
  return j;
}

std::string write_update_download_event(const UpdateDownloadEvent& e) { return to_ordered_json(e).dump(); }

Status emit_update_download_event(shell::AppHandle app, const UpdateDownloadEvent& e) {
  return app.emit(kDownloadEvent, to_ordered_json(e));
}

UpdateHost update_host(shell::AppHandle app) {
  UpdateHost host{VELLANES_UPDATE_HOST, {}};
#if defined(VELLANES_TEST_HOOKS)
  if (const char* env = std::getenv("VELLANES_TEST_UPDATE_HOST"); env && *env) host.base = env;
  if (const char* env = std::getenv("VELLANES_TEST_UPDATE_CA_FILE"); env && *env) host.ca_file = env;
#endif
  if (const UpdaterHooks* hooks = hooks_of(app)) {
    // Hooks come last and so win over the environment and the build's host; an empty field leaves
    // the earlier value in place.
    if (!hooks->update_host.empty()) host.base = hooks->update_host;
    if (!hooks->ca_file.empty()) host.ca_file = hooks->ca_file;
  }
  while (!host.base.empty() && host.base.back() == '/') host.base.pop_back();
  if (host.base.find("://") == std::string::npos) host.base = "https://" + host.base;
  return host;
}

// A store that cannot be opened is an error, whereas a store without the key means the stable
// channel.
Result<std::string> resolve_update_endpoint(shell::AppHandle app) {
  auto* service = app.service<shell::services::StoreService>();
  if (!service) return fail("Unable to access store: the store service is not registered");
  auto store = service->store("configuration.json");
  if (!store) return fail(fmt::format("Unable to access store: {}", store.error()));

  debug("🔍 UPDATER - Checking store for updateChannel...");
  const std::optional<json> stored = store.value()->get("updateChannel");
  // The value has been copied out, so this share in the store is given up before the rest of the
  // work.
  store.value().reset();
  debug(fmt::format("🔍 UPDATER - Raw store value: {}", stored ? fmt::format("Some({})", stored->dump()) : "None"));
  const std::string channel = channel_from(stored);
  debug(fmt::format("🔍 UPDATER - Final channel: '{}'", channel));

  std::string_view manifest = kStableManifest;
  if (channel == "beta") {
    manifest = kBetaManifest;
  } else if (channel != "stable") {
    // The manifest stays the stable one, but the channel name is not replaced: for "nightly" the
    // endpoint line below still shows nightly beside the stable address.
    warn(fmt::format("⚠️ UPDATER - Unknown channel '{}', defaulting to stable/windows", channel));
  }
  const std::string url = fmt::format("{}/{}", update_host(app).base, manifest);
  info(fmt::format("🌐 UPDATER - Using endpoint: {} (channel: {}, platform: {}, macOS: {})", url, channel, "windows",
                   false));
  return url;
}

Result<UpdateInfo> check_for_update(shell::AppHandle app, const std::optional<std::string>& target) {
  info("🔍 UPDATER - Checking for updates...");
  auto* pending = app.try_state<PendingUpdate>();
  std::uint64_t ticket = 0;
  // Shared between this check, which polls it, and the pending slot, through which a newer check
  // sets it.
  const auto replaced = std::make_shared<std::atomic<bool>>(false);
  if (pending) {
    std::lock_guard lock(pending->mutex);
    // Numbers start at 1 while newest_answer starts at 0, so the first check to answer can store
    // its update.
    ticket = ++pending->checks_started;
    if (pending->running_check) pending->running_check->store(true);
    pending->running_check = replaced;
  }
  // However this check ends, it no longer runs.
  struct Running {
    PendingUpdate* pending;
    std::shared_ptr<std::atomic<bool>> flag;
    ~Running() {
      // Without the pending state nothing was registered, so there is nothing to clear.
      if (!pending) return;
      std::lock_guard lock(pending->mutex);
      // Clears the slot just when it still holds this check's flag. A newer check may have put its
      // own there, and removing that would leave the newer one impossible to replace.
      if (pending->running_check == flag) pending->running_check.reset();
    }
  } running{pending, replaced};
  // Holds references to locals, so it must not be used after this function returns. It turns true
  // for a newer check or for the end of the application.
  const shell::updater::Cancelled cancelled = [&] { return replaced->load() || app.stopping(); };

  auto endpoint = resolve_update_endpoint(app);
  if (!endpoint) return fail(endpoint.error());
  auto url = shell::updater::parse_url(endpoint.value());
  if (!url) return fail(fmt::format("Invalid update URL: {}", url.error()));

  const UpdateHost host = update_host(app);
  shell::updater::UpdaterBuilder builder(configured_pubkey(app), running_version(app));
  if (!host.ca_file.empty()) builder.ca_file(host.ca_file);
  if (auto set = builder.endpoints({url.value().text}); !set)
    return fail(fmt::format("Error setting endpoints: {}", set.error()));
  // An empty string is still a target and is passed on; it then matches no manifest entry. Leaving
  // the optional empty keeps the builder's own choice.
  if (target) {
    debug(fmt::format("🎯 UPDATER - Target specified: {}", *target));
    builder.target(*target);
  }
  shell::updater::InstallOptions install;
  const UpdaterHooks* hooks = hooks_of(app);
  install.updates_dir = hooks && !hooks->updates_dir.empty()
                            ? hooks->updates_dir
                            : shell::updater::default_updates_dir(app.context().config.identifier);
  if (hooks) install.launcher = hooks->launcher;
  builder.install_options(std::move(install));

  auto updater = std::move(builder).build();
  if (!updater) {
    const std::string message = fmt::format("Error building updater: {}", updater.error());
    error(fmt::format("❌ UPDATER - {}", message));
    return fail(message);
  }

  auto found = updater.value().check(cancelled);
  // A replaced check answers a fixed text instead of the cancellation error. When it is the
  // application that stops, the flag is unset and the error branch below applies. A check that got
  // its result before noticing the flag carries on, and its number decides whether the update is
  // kept.
  if (!found && replaced->load()) {
    info("ℹ️ UPDATER - A newer check replaced this one");
    return fail(std::string(kReplacedCheck));
  }
  if (!found) {
    const std::string message = fmt::format("Error checking for updates: {}", found.error());
    error(fmt::format("❌ UPDATER - {}", message));
    return fail(message);
  }

  if (!found.value()) {
    info("ℹ️ UPDATER - No update available");
    if (pending) {
      std::lock_guard lock(pending->mutex);
      // Finding nothing counts as an answer but leaves a kept update alone. If check 2 finds
      // nothing while check 1 is still out, newest_answer becomes 2 and a late update from check 1
      // is not stored.
      pending->newest_answer = std::max(pending->newest_answer, ticket);
    }
    return UpdateInfo{};
  }

  const Update& update = *found.value();
  info(fmt::format("✅ UPDATER - Update available: v{}", update.version));
  if (pending) {
    std::lock_guard lock(pending->mutex);
    // With numbers 1 and 2 under way, an answer from 2 sets newest_answer to 2, and 1 > 2 then
    // fails for the slower one. Its caller still receives the update's details below.
    if (ticket > pending->newest_answer) {
      pending->newest_answer = ticket;
      pending->update = std::make_shared<Update>(update);
      debug("💾 UPDATER - Update stored in memory");
    }
  }
  return info_of(update);
}

void DownloadReporter::send(const UpdateDownloadEvent& e) {
  if (!emit_) return;
  // A failed event is logged and dropped, so a window that is gone does not stop the download.
  if (auto sent = emit_(e); !sent) error(fmt::format("❌ UPDATER - Error emitting {} event: {}", e.name(), sent.error()));
}

void DownloadReporter::chunk(std::size_t chunk_length, std::optional<std::uint64_t> content_length) {
  // Started is sent with the first chunk, ahead of that chunk's Progress. An empty body brings no
  // chunk and so no Started event.
  if (!started_) {
    started_ = true;
    debug(fmt::format("📡 UPDATER - Download started (size: {})",
                      content_length ? fmt::format("Some({})", *content_length) : std::string("None")));
    send({UpdateDownloadEvent::Started{content_length}});
  }
  // Thins out the log by the size of the single chunk, not by a running total: 999 and 10999 leave
  // a remainder of 999 and are logged, 1000 and 11000 leave 1000 and are not. The event is sent
  // for every chunk.
  if (chunk_length % 10000 < 1000) debug(fmt::format("📊 UPDATER - Progress: +{} bytes", chunk_length));
  send({UpdateDownloadEvent::Progress{chunk_length}});
}

// Marks the end of the transfer, not of the installation: the signature may still be refused after
// it.
void DownloadReporter::finished() {
  info("✅ UPDATER - Download finished");
  send({UpdateDownloadEvent::Finished{}});
}

Status download_and_install_update(shell::AppHandle app) {
  info("📥 UPDATER - Starting download and installation...");
  auto* pending = app.try_state<PendingUpdate>();
  if (!pending) return fail("Update state not initialized");
  std::shared_ptr<Update> update;
  {
    std::lock_guard lock(pending->mutex);
    // Emptying the slot under the lock lets one of two overlapping installs have the update; the
    // other finds nothing. A failed install does not put it back, so a new check is needed before
    // another try.
    update = std::move(pending->update);
    pending->update.reset();
  }
  if (!update) return fail("No pending update. Please check for updates first.");
  info(fmt::format("🚀 UPDATER - Installing version: {}", update->version));

  const UpdaterHooks* hooks = hooks_of(app);
  std::function<Status(const UpdateDownloadEvent&)> emit;
  if (hooks && hooks->emit)
    emit = hooks->emit;
  else
    emit = [app](const UpdateDownloadEvent& e) { return emit_update_download_event(app, e); };
  DownloadReporter reporter(std::move(emit));

  // The callbacks refer to the reporter on this stack frame. The last one lets the download be
  // given up when the application is stopping.
  auto installed = shell::updater::download_and_install(
      *update, [&](std::size_t n, std::optional<std::uint64_t> length) { reporter.chunk(n, length); },
      [&] { reporter.finished(); }, [app] { return app.stopping(); });
  if (!installed) {
    const std::string message = fmt::format("Installation error: {}", installed.error());
    error(fmt::format("❌ UPDATER - {}", message));
    return fail(message);
  }
  info("🎉 UPDATER - Installation completed successfully");
  // The installer runs on its own now; the application makes way for it,
  // once what it still had to write is on disk.
  prepare_exit(app);
  if (hooks && hooks->exit)
    hooks->exit();
  else
    app.post_main([app] { app.exit(0); });
  return success();
}

void prepare_exit(shell::AppHandle app, std::chrono::milliseconds write_limit) {
  // A setting changed in the last moments is in the shared store but its
  // file is saved only after a delay.
  if (auto* service = app.service<shell::services::StoreService>()) {
    // A store without entries is not written, so no file is made for it. A failed save is logged
    // and the exit goes on.
    if (auto store = service->store("configuration.json"); store && store.value()->length() > 0) {
      if (auto saved = store.value()->save(); !saved) error(saved.error());
    }
  }
  // A document save that is running is let to finish (it renames its file
  // over the document as its last step).
  (void)file_operations::wait_for_running_writes(write_limit);
}

}  // namespace vellanes::commands::updater
