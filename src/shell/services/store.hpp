#pragma once
// The key-value store kept in JSON files in the application-data folder.
// Loading the same file twice gives the same store; the native readers (error
// reporting, the update channel) share the store the interface writes.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "shell/core/app.hpp"
#include "types/json.hpp"
#include "types/result.hpp"

namespace vellanes::shell::services {

class Store {
 public:
  explicit Store(std::filesystem::path file);

  std::optional<json> get(const std::string& key) const;
  void set(const std::string& key, json value);
  bool has(const std::string& key) const;
  bool remove(const std::string& key);
  void clear();
  std::vector<std::string> keys() const;
  std::vector<json> values() const;
  std::vector<std::pair<std::string, json>> entries() const;
  std::size_t length() const;
  // Writes the store to its file atomically.
  Status save() const;
  // Reads the file again; a missing, unreadable or invalid file gives an empty store.
  void reload();
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  mutable std::mutex mutex_;
  // Held through a whole save: saves of one store write its file one after
  // the other, each with the values of its own moment.
  mutable std::mutex save_mutex_;
  ordered_json data_ = ordered_json::object();
};

class StoreService : public Service {
 public:
  std::string_view name() const override { return "store"; }
  Status setup(AppHandle app) override;
  bool handle(AppHandle app, const std::string& command, Invocation& call) override;

  // The store open under `path` (relative to the application-data folder),
  // or a new one read from its file. Fails only when the location cannot be resolved.
  Result<std::shared_ptr<Store>> store(const std::string& path);

 private:
  std::filesystem::path base_;
  std::mutex mutex_;
  std::map<std::filesystem::path, std::shared_ptr<Store>> stores_;
  std::map<long long, std::shared_ptr<Store>> resources_;
  long long next_rid_ = 1;
};

}  // namespace vellanes::shell::services
