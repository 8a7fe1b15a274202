/*
 * Turns a release manifest into a started installer. UpdaterBuilder gathers the settings into one
 * immutable UpdaterConfig; Updater::check() reads manifests against it and hands out an Update
 * that shares that config, which the later steps refuse to do without. Package bytes go from
 * http_get into a PackageFile, and for a prehashed signature a second thread reads the same file
 * back and feeds the verifier while the transfer still runs. download() leaves the content
 * unchecked, so callers using the separate steps need verify() between it and install();
 * download_and_install() keeps that order itself.
 */
#include "shell/updater/updater.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "shell/core/json_input.hpp"
#include "shell/updater/minisign.hpp"
#include "types/json.hpp"

#ifndef VELLANES_UPDATER_VERSION
// Must be a quoted string literal when the build sets it, because user_agent() joins it to its
// prefix by literal concatenation.
#define VELLANES_UPDATER_VERSION "1.0.0"
#endif

namespace vellanes::shell::updater {
namespace {

// Header names are compared without regard to case, so a caller's "accept" counts as "Accept". The
// lengths are compared first because std::equal reads as many characters from `name` as the header
// has.
bool has_header(const std::map<std::string, std::string>& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) {
    return h.first.size() == name.size() &&
           std::equal(h.first.begin(), h.first.end(), name.begin(), [](char a, char b) {
             // The casts matter: std::tolower is undefined for a negative char other than EOF.
             return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
  });
}

// Collects one manifest in memory and hands it to read_manifest(). An empty optional means a valid
// manifest without a newer version; transport, status, size and content problems are errors, which
// lets check() go on to the next address.
Result<std::optional<Update>> fetch_manifest(const Url& endpoint, const UpdaterConfig& config,
                                             const Cancelled& cancelled) {
  std::string text;
  bool too_large = false;
  HttpRequest request{endpoint.text, {{"Accept", "application/json"}}};
  auto response = http_get(
      request, config.http, config.manifest_limits,
      [&](std::span<const std::uint8_t> chunk, std::optional<std::uint64_t> length) {
        // An announced length over the limit ends the transfer at its first chunk; otherwise the
        // running size decides. The subtraction cannot wrap, since text never grows past the
        // limit: with 1,048,000 bytes held, 576 more fit and a chunk of 577 is refused.
        if ((length && *length > kManifestLimit) || chunk.size() > kManifestLimit - text.size()) {
          too_large = true;
          return false;
        }
        text.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        return true;
      },
      cancelled);
  // Looked at before the response, so that the caller reads about the size and not about a
  // transfer the callback broke off.
  if (too_large)
    return fail(fmt::format("the manifest at {} is larger than {} KiB and is refused", endpoint.text,
                            kManifestLimit / 1024));
  if (!response) return fail(response.error());
  const long status = response.value().status;
  if (status < 200 || status > 299)
    return fail(fmt::format("the manifest request to {} failed with status: {}", endpoint.text, status_text(status)));
  return read_manifest(text, config);
}

}  // namespace

// Chosen at compile time. The text has to equal a key under the manifest's "platforms", or a newer
// version ends in an error about the missing entry.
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

// The version, notes, date and the presence of a platforms object are checked even when the
// version turns out not to be newer; the entry for the target is examined for a newer version
// alone. The returned Update has no config yet: check() adds it, and download, verify and install
// fail without it.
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
  // A null counts like a missing key here and for pub_date; another type is an error.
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

  // Strictly greater: with 0.8.6 running, a manifest for 0.8.6 or 0.8.5 gives a successful empty
  // result, even if it has no entry for this target.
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
  // The package address passes the same check as the manifest addresses, so a manifest fetched
  // over https cannot send the download to a plain http host.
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

// The first manifest that can be read settles the check, also when it offers nothing newer. If the
// first of three addresses answers 404 and the second names the running version, the result is
// empty and the third is not asked. When all fail, the caller gets the error of the last one
// tried.
Result<std::optional<Update>> Updater::check(const Cancelled& cancelled) const {
  if (config_->endpoints.empty()) return fail("no manifest address is set");
  std::string last_error;
  for (const auto& endpoint : config_->endpoints) {
    auto found = fetch_manifest(endpoint, *config_, cancelled);
    if (found) {
      if (found.value()) found.value()->config = config_;
      return found;
    }
    last_error = found.error();
    // Without this a cancelled check would move on to the remaining addresses.
    if (cancelled && cancelled()) break;
  }
  return fail(last_error);
}

UpdaterBuilder::UpdaterBuilder(std::string pubkey, std::string current_version)
    : current_version_text_(std::move(current_version)) {
  config_.pubkey = std::move(pubkey);
  config_.target = default_target();
  config_.http.user_agent = user_agent();
}

// Parses into a local list and replaces the stored one at the end, so a refused address leaves the
// earlier list as it was. An empty list passes here and is refused by build().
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
UpdaterBuilder& UpdaterBuilder::time_limits(TimeLimits manifest, TimeLimits package) {
  config_.manifest_limits = manifest;
  config_.package_limits = package;
  return *this;
}

// Moves the configuration out of the builder, hence callable on an rvalue alone. The key is merely
// tested for being present; its content is read when a signature is checked.
Result<Updater> UpdaterBuilder::build() && {
  if (config_.pubkey.empty()) return fail("the updater configuration has no public key");
  auto version = parse_version(current_version_text_);
  if (!version) return fail(fmt::format("the application's own version is invalid: {}", version.error()));
  config_.current_version = version.value();
  if (config_.endpoints.empty()) return fail("no manifest address is set");
  // Shared and const from here on: an Update keeps the configuration alive even after its Updater
  // is gone.
  return Updater(std::make_shared<const UpdaterConfig>(std::move(config_)));
}

namespace {

// Hashes the package file behind its writer, on a thread of its own, so that
// receiving and hashing overlap. It reads what is already written with pread;
// nothing of the package is kept in memory.
class TrailingHasher {
 public:
  // Both the descriptor and the verifier are borrowed and must outlive this object. Until the
  // thread is joined or finish() has succeeded, the verifier belongs to the hashing thread.
  TrailingHasher(int fd, minisign::StreamVerifier& verifier)
      : fd_(fd), verifier_(verifier), thread_([this] { run(); }) {}
  // Also the way out of a failed or cancelled download. The thread notices `abandoned_` after the
  // piece it is working on, at most 1 MiB, and the join keeps it from using the descriptor or
  // verifier afterwards.
  ~TrailingHasher() {
    {
      std::lock_guard lock(mutex_);
      abandoned_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  TrailingHasher(const TrailingHasher&) = delete;
  TrailingHasher& operator=(const TrailingHasher&) = delete;

  // Takes the running total, not the size of the latest chunk, and counts bytes already in the
  // file, because run() treats an end of file before that total as an error. The wake-up is
  // skipped while the hasher is busy: it compares the totals again under the lock before it
  // sleeps, so no bytes are missed.
  void written(std::uint64_t total) {
    bool idle;
    {
      std::lock_guard lock(mutex_);
      written_ = total;
      idle = idle_;
    }
    if (idle) wake_.notify_one();
  }

  // Waits until every written byte is hashed; the error of a failed read.
  Status finish(std::uint64_t total) {
    std::unique_lock lock(mutex_);
    written_ = total;
    ended_ = true;
    wake_.notify_one();
    // An empty package passes at once, as 0 equals 0. A read that failed earlier has already set
    // `error_`, so this does not wait for a thread that has ended.
    done_.wait(lock, [&] { return hashed_ == written_ || !error_.empty(); });
    if (!error_.empty()) return fail(error_);
    return success();
  }

 private:
  void run() {
    std::vector<std::uint8_t> buffer(1 << 20);
    std::unique_lock lock(mutex_);
    for (;;) {
      idle_ = true;
      wake_.wait(lock, [&] { return abandoned_ || written_ > hashed_; });
      idle_ = false;
      if (abandoned_) return;
      const std::uint64_t offset = hashed_;
      // Takes at most one buffer per round: with 2.5 MiB waiting, the reads ask for 1 MiB, 1 MiB
      // and 0.5 MiB.
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(written_ - offset, buffer.size()));
      // Reading and hashing happen without the lock, so written() does not hold up the receiving
      // thread. `hashed_` is changed by this thread alone, which keeps the copied offset valid.
      lock.unlock();
      ssize_t n;
      do {
        n = ::pread(fd_, buffer.data(), want, static_cast<off_t>(offset));
      } while (n < 0 && errno == EINTR);
      // Saved at once, since the calls that follow may change errno.
      const int err = errno;
      if (n > 0) verifier_.update(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
      lock.lock();
      if (n <= 0) {
        error_ = fmt::format("the package cannot be read back: {}", n < 0 ? std::strerror(err) : "it is shorter");
        done_.notify_all();
        return;
      }
      // Advances by what was read, not by what was asked for; after a short read the next round
      // continues at the right offset.
      hashed_ += static_cast<std::uint64_t>(n);
      if (ended_ && hashed_ == written_) done_.notify_all();
    }
  }

  const int fd_;
  minisign::StreamVerifier& verifier_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::uint64_t written_ = 0;
  std::uint64_t hashed_ = 0;
  bool idle_ = false;
  bool ended_ = false;
  bool abandoned_ = false;
  std::string error_;
  // Declared last so that the mutex, the conditions and the counters exist before the thread
  // starts using them.
  std::thread thread_;
};

// The file's content, mapped for reading.
class MappedFile {
 public:
  // Each early return closes the descriptor through the destructor of `m`. O_NOFOLLOW refuses a
  // symbolic link in the file's place, and O_CLOEXEC keeps the descriptor out of programs started
  // later.
  static Result<MappedFile> open(const std::filesystem::path& path) {
    MappedFile m;
    m.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (m.fd_ < 0) return fail(fmt::format("the package cannot be read back: {}", std::strerror(errno)));
    const off_t size = ::lseek(m.fd_, 0, SEEK_END);
    if (size < 0) return fail(fmt::format("the package cannot be read back: {}", std::strerror(errno)));
    m.size_ = static_cast<std::size_t>(size);
    // mmap rejects a length of zero, so an empty file stays unmapped and bytes() returns an empty
    // span.
    if (m.size_ > 0) {
      void* data = ::mmap(nullptr, m.size_, PROT_READ, MAP_PRIVATE, m.fd_, 0);
      if (data == MAP_FAILED) return fail(fmt::format("the package cannot be read back: {}", std::strerror(errno)));
      m.data_ = static_cast<const std::uint8_t*>(data);
    }
    return m;
  }
  // The source is emptied so that its destructor neither unmaps nor closes what now belongs to the
  // new object.
  MappedFile(MappedFile&& o) noexcept : fd_(o.fd_), data_(o.data_), size_(o.size_) {
    o.fd_ = -1;
    o.data_ = nullptr;
  }
  MappedFile& operator=(MappedFile&&) = delete;
  ~MappedFile() {
    if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
    if (fd_ >= 0) ::close(fd_);
  }
  // The span points into the mapping and ends with this object.
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  MappedFile() = default;
  int fd_ = -1;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// Shared by download() and download_and_verify(). With a verifier that can work on a running hash
// it returns after all bytes are hashed; the signature itself is left to the caller.
Result<PackageFile> fetch_package(const Update& update, const ChunkCallback& on_chunk,
                                  const FinishedCallback& on_finished, const Cancelled& cancelled,
                                  minisign::StreamVerifier* verifier) {
  if (!update.config) return fail("the update carries no updater configuration");
  auto created = PackageFile::create(update.config->install.updates_dir, update.download_url);
  if (!created) return fail(created.error());
  PackageFile package = std::move(created).value();
  // Declared after `package`, so an early return joins the hashing thread before the package file
  // is destroyed.
  std::optional<TrailingHasher> hasher;
  if (verifier && !verifier->wants_whole_package()) hasher.emplace(package.descriptor(), *verifier);

  HttpRequest request{update.download_url, update.headers};
  if (!has_header(request.headers, "Accept")) request.headers["Accept"] = "application/octet-stream";
  std::string write_error;
  auto response = http_get(
      request, update.config->http, update.config->package_limits,
      [&](std::span<const std::uint8_t> chunk, std::optional<std::uint64_t> length) {
        // Reported before the write, so a chunk that then fails to be stored has still been
        // counted by the caller.
        if (on_chunk) on_chunk(chunk.size(), length);
        if (auto kept = package.append(chunk); !kept) {
          write_error = kept.error();
          return false;
        }
        if (hasher) hasher->written(package.written());
        return true;
      },
      cancelled);
  // A failed write made the callback stop the transfer; its own message is the cause and takes
  // precedence over the response's error.
  if (!write_error.empty()) return fail(write_error);
  if (!response) return fail(response.error());
  const long status = response.value().status;
  if (status < 200 || status > 299)
    return fail(fmt::format("`Download request failed with status: {}`", status_text(status)));
  // Has to come before finish(): the tail may still be waiting in the package's buffer, and the
  // hasher reads from the file.
  if (auto flushed = package.flush(); !flushed) return fail(flushed.error());
  // Says that the body is complete, not that its signature holds; that is decided later.
  if (on_finished) on_finished();
  if (hasher) {
    if (auto hashed = hasher->finish(package.written()); !hashed) return fail(hashed.error());
  }
  return package;
}

Status check_whole(minisign::StreamVerifier& verifier, const PackageFile& package) {
  auto mapped = MappedFile::open(package.path());
  if (!mapped) return fail(mapped.error());
  return verifier.finish(mapped.value().bytes());
}

}  // namespace

// No verifier is passed, so the file comes back unchecked and verify() is up to the caller.
Result<PackageFile> download(const Update& update, const ChunkCallback& on_chunk, const FinishedCallback& on_finished,
                             const Cancelled& cancelled) {
  return fetch_package(update, on_chunk, on_finished, cancelled, nullptr);
}

// Maps the stored file and checks it in one go, for prehashed and legacy signatures alike.
Status verify(const Update& update, const PackageFile& package) {
  if (!update.config) return fail("the update carries no updater configuration");
  auto mapped = MappedFile::open(package.path());
  if (!mapped) return fail(mapped.error());
  auto checked = minisign::verify(update.config->pubkey, update.signature, mapped.value().bytes());
  if (!checked) return fail(fmt::format("the package's signature is refused: {}", checked.error()));
  return success();
}

Result<StartedInstaller> install(const Update& update, PackageFile& package) {
  if (!update.config) return fail("the update carries no updater configuration");
  return start_installer(package, update.config->install);
}

Result<PackageFile> download_and_verify(const Update& update, const ChunkCallback& on_chunk,
                                        const FinishedCallback& on_finished, const Cancelled& cancelled) {
  if (!update.config) return fail("the update carries no updater configuration");
  // A key or signature that cannot be read is reported after the download,
  // like a signature that does not match.
  auto verifier = minisign::StreamVerifier::create(update.config->pubkey, update.signature);
  auto package = fetch_package(update, on_chunk, on_finished, cancelled, verifier.ok() ? &verifier.value() : nullptr);
  if (!package) return fail(package.error());
  if (!verifier) return fail(fmt::format("the package's signature is refused: {}", verifier.error()));
  // A legacy signature covers the package itself, so the file is mapped and checked as a whole.
  // For a prehashed one the hash is already complete and just the size is handed over.
  Status checked = verifier.value().wants_whole_package() ? check_whole(verifier.value(), package.value())
                                                          : verifier.value().finish_hashed(package.value().size());
  if (!checked) return fail(fmt::format("the package's signature is refused: {}", checked.error()));
  return package;
}

Result<StartedInstaller> download_and_install(const Update& update, const ChunkCallback& on_chunk,
                                              const FinishedCallback& on_finished, const Cancelled& cancelled) {
  auto package = download_and_verify(update, on_chunk, on_finished, cancelled);
  if (!package) return fail(package.error());
  return install(update, package.value());
}

}  // namespace vellanes::shell::updater
