/*
 * Keeps key-value data as ordered JSON in memory and serves it to callers through numbered
 * handles. Disk is read when a store is built or reloaded and written only by a save, so a set,
 * remove or clear is lost unless a save follows. The service maps a normalized path to one shared
 * store and a resource id to that store; a caller first loads a path to get the id, then passes
 * the id with each later command. One mutex guards the service's two maps, while each store has
 * its own mutex for its data and a second one that puts saves in sequence.
 */
#include "shell/services/store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "shell/core/logging.hpp"
#include "shell/services/service_args.hpp"

namespace vellanes::shell::services {
namespace {

constexpr std::string_view kTarget = "vellane_lib::shell::store";

ordered_json read_store_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return ordered_json::object();
  std::stringstream buffer;
  buffer << in.rdbuf();
  // A file that is not JSON, nests too deeply or is no object gives an empty store.
  auto parsed = parse_ordered_json_input(buffer.str());
  if (!parsed || !parsed.value().is_object()) return ordered_json::object();
  return std::move(parsed).value();
}

// Writes beside the file and renames over it, so a crash never leaves a torn file.
Status write_file_atomically(const std::filesystem::path& file, const std::string& text) {
  std::error_code ec;
  // The error code is not looked at here: if the folder could not be made, the open below fails
  // and reports the reason.
  std::filesystem::create_directories(file.parent_path(), ec);
  const std::string temp = file.string() + ".tmp";
  // O_TRUNC discards what an interrupted save may have left under the same temporary name. A newly
  // created file is readable and writable by its owner alone, and the rename carries that mode
  // over to the final name.
  int fd = ::open(temp.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return fail(fmt::format("Unable to write {}: {}", temp, std::strerror(errno)));
  std::size_t done = 0;
  // A write may take only part of the text. With 10000 bytes of which 4096 are accepted, done
  // becomes 4096 and the next pass offers the remaining 5904.
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // A signal that arrives before anything was written is no failure, so the same range is tried
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Copied first, because close and unlink may overwrite errno before the message is built.
      int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return fail(fmt::format("Unable to write {}: {}", temp, std::strerror(err)));
    }
    done += static_cast<std::size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return fail(fmt::format("Unable to save {}: {}", file.string(), std::strerror(err)));
  }
  return success();
}

}  // namespace

Store::Store(std::filesystem::path file) : file_(std::move(file)) { data_ = read_store_file(file_); }

std::optional<json> Store::get(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = data_.find(key);
  if (it == data_.end()) return std::nullopt;
  // The stored value is an ordered_json and the result a json, which are different types, so the
  // value is converted by way of its text. The caller gets a copy that later changes to the store
  // do not touch.
  return json::parse(it->dump());
}

void Store::set(const std::string& key, json value) {
  std::lock_guard lock(mutex_);
  // The right side is evaluated before the key is looked up, so a value that cannot be dumped
  // throws without leaving an empty entry behind. An existing key keeps its place in the order; a
  // new one goes to the end.
  data_[key] = ordered_json::parse(value.dump());
}

bool Store::has(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return data_.contains(key);
}

bool Store::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  return data_.erase(key) > 0;
}

void Store::clear() {
  std::lock_guard lock(mutex_);
  data_ = ordered_json::object();
}

std::vector<std::string> Store::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (auto& [k, v] : data_.items()) out.push_back(k);
  return out;
}

std::vector<json> Store::values() const {
  std::lock_guard lock(mutex_);
  std::vector<json> out;
  for (auto& [k, v] : data_.items()) out.push_back(json::parse(v.dump()));
  return out;
}

std::vector<std::pair<std::string, json>> Store::entries() const {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::string, json>> out;
  for (auto& [k, v] : data_.items()) out.emplace_back(k, json::parse(v.dump()));
  return out;
}

std::size_t Store::length() const {
  std::lock_guard lock(mutex_);
  return data_.size();
}

Status Store::save() const {
  // Taken before mutex_ and held until the rename is done. Saves of one store share a single
  // temporary file name, so two running at once would write into the same file.
  std::lock_guard saving(save_mutex_);
  std::string text;
  {
    // Held only while the text is made, so readers and writers of the store do not wait for the
    // disk. The replace handler turns invalid UTF-8, which a key may contain, into a replacement
    // character instead of throwing.
    std::lock_guard lock(mutex_);
    text = data_.dump(2, ' ', false, json::error_handler_t::replace);
  }
  return write_file_atomically(file_, text);
}

void Store::reload() {
  // The file is read before the lock is taken, so other calls go on with the old data meanwhile.
  // Whatever was changed in memory and not saved is dropped by the swap.
  auto fresh = read_store_file(file_);
  std::lock_guard lock(mutex_);
  data_ = std::move(fresh);
}

Status StoreService::setup(AppHandle app) {
  base_ = app.paths().app_data_dir;
  return success();
}

Result<std::shared_ptr<Store>> StoreService::store(const std::string& path) {
  if (path.empty()) return fail("store path must not be empty");
  std::filesystem::path relative(path);
  // Normalizing first resolves inner steps: "a/../b.json" becomes "b.json" and passes, while
  // "a/../../b.json" becomes "../b.json" and is refused.
  if (relative.is_absolute() || relative.lexically_normal().string().starts_with(".."))
    return fail(fmt::format("store path {} is outside the application-data folder", path));
  if (base_.empty()) return fail("the application-data folder is not known");
  // The normalized path is the map key, so "a.json" and "./a.json" lead to the same Store object.
  const auto file = (base_ / relative).lexically_normal();
  // Lookup, construction and insertion happen under one lock; otherwise two callers could each
  // build a store for the same file and overwrite each other's saves.
  std::lock_guard lock(mutex_);
  auto it = stores_.find(file);
  if (it != stores_.end()) return it->second;
  auto store = std::make_shared<Store>(file);
  stores_.emplace(file, store);
  return store;
}

// Returns false only for a command that is not listed here, leaving the call unanswered. In the
// other cases the responder has been resolved or rejected before true is returned.
bool StoreService::handle(AppHandle app, const std::string& command, Invocation& call) {
  auto& responder = *call.responder;
  auto& args = call.arguments;

  if (command == "load" || command == "get_store") {
    auto path = text_arg(args, "path");
    if (!path) return responder.reject(path.error()), true;
    auto store = this->store(path.value());
    if (!store) return responder.reject(store.error()), true;
    // Locked only after store() has returned, since store() takes the same mutex and std::mutex is
    // not recursive. Loading a store again yields the id it already has; new ids count up from 1.
    std::lock_guard lock(mutex_);
    for (auto& [rid, s] : resources_)
      if (s == store.value()) return responder.resolve(rid), true;
    const long long rid = next_rid_++;
    resources_.emplace(rid, store.value());
    responder.resolve(rid);
    return true;
  }

  static const std::vector<std::string> kCommands = {"get", "set", "has", "delete", "clear", "reset", "keys",
                                                     "values", "entries", "length", "reload", "save"};
  // Checked before the id is read, so that an unknown command returns false instead of being
  // rejected for a missing "rid".
  if (std::find(kCommands.begin(), kCommands.end(), command) == kCommands.end()) return false;

  std::shared_ptr<Store> store;
  {
    auto rid = integer_arg(args, "rid");
    if (!rid) return responder.reject(rid.error()), true;
    std::lock_guard lock(mutex_);
    auto it = resources_.find(rid.value());
    if (it == resources_.end()) return responder.reject("resource id is invalid"), true;
    // The shared pointer is copied out and the lock released, so a slow save or reload does not
    // hold up commands for other stores.
    store = it->second;
  }

  if (command == "get") {
    auto key = text_arg(args, "key");
    if (!key) return responder.reject(key.error()), true;
    auto value = store->get(key.value());
    // The second element tells a stored null from a missing key: [null, true] against [null,
    // false].
    responder.resolve(json::array({value ? *value : json(nullptr), value.has_value()}));
  } else if (command == "set") {
    auto key = text_arg(args, "key");
    if (!key) return responder.reject(key.error()), true;
    store->set(key.value(), args.contains("value") ? args["value"] : json(nullptr));
    responder.resolve(nullptr);
  } else if (command == "has") {
    auto key = text_arg(args, "key");
    if (!key) return responder.reject(key.error()), true;
    responder.resolve(store->has(key.value()));
  } else if (command == "delete") {
    auto key = text_arg(args, "key");
    if (!key) return responder.reject(key.error()), true;
    responder.resolve(store->remove(key.value()));
  } else if (command == "clear" || command == "reset") {
    store->clear();
    responder.resolve(nullptr);
  } else if (command == "keys") {
    responder.resolve(store->keys());
  } else if (command == "values") {
    responder.resolve(store->values());
  } else if (command == "entries") {
    json out = json::array();
    for (auto& [k, v] : store->entries()) out.push_back(json::array({k, v}));
    responder.resolve(out);
  } else if (command == "length") {
    responder.resolve(store->length());
  } else if (command == "reload") {
    store->reload();
    responder.resolve(nullptr);
  } else if (command == "save") {
    auto saved = store->save();
    if (!saved) {
      log::error(kTarget, saved.error());
      return responder.reject(saved.error()), true;
    }
    responder.resolve(nullptr);
  }
  return true;
}

}  // namespace vellanes::shell::services
