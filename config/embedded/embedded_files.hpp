#pragma once
// The interface's files, compiled into the executable as brotli streams and
// found by path through a minimal perfect hash.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellanes::config {

struct EmbeddedFileEntry {
  std::string_view path;                // "/assets/index-abc.js"
  std::span<const std::uint8_t> stored;  // one complete brotli stream
};

struct ScriptHash {
  enum class Kind { Script, Style } kind = Kind::Script;
  std::string_view text;  // "'sha256-...'"
};

struct PageScriptHashes {
  std::string_view page;
  std::span<const ScriptHash> hashes;
};

// A perfect-hash map over paths: SipHash-1-3 (128-bit, keys 0 and `key`).
template <class Entry>
struct PerfectHashMap {
  std::uint64_t key = 0;
  std::span<const std::pair<std::uint32_t, std::uint32_t>> displacements;
  std::span<const Entry> entries;
};

// The slot a path lands on, or nothing for an empty map.
std::optional<std::size_t> perfect_hash_slot(std::uint64_t key,
                                             std::span<const std::pair<std::uint32_t, std::uint32_t>> displacements,
                                             std::size_t entry_count, std::string_view path);

class EmbeddedFileTable {
 public:
  EmbeddedFileTable(PerfectHashMap<EmbeddedFileEntry> files, std::span<const ScriptHash> global_hashes,
                    PerfectHashMap<PageScriptHashes> page_hashes);

  // The decompressed content, or nothing when no entry has exactly this path.
  std::optional<std::vector<std::uint8_t>> find_file(std::string_view path) const;
  std::span<const EmbeddedFileEntry> list_files() const { return files_.entries; }
  std::vector<ScriptHash> script_hashes_for(std::string_view page) const;

 private:
  PerfectHashMap<EmbeddedFileEntry> files_;
  std::span<const ScriptHash> global_hashes_;
  PerfectHashMap<PageScriptHashes> page_hashes_;
};

// The table generated from the built interface at build time.
const EmbeddedFileTable& embedded_files();

// The shell's request rule: a path of the application's scheme to the file
// that answers it (falling back to "index.html"), or nothing when even the
// index page is missing.
struct ServedFile {
  std::string key;  // the path that was found, e.g. "/index.html"
  std::vector<std::uint8_t> bytes;
};
std::optional<ServedFile> serve_request(const EmbeddedFileTable& table, std::string_view request_path);

// The lookup key that the request rule tries first for a request path: one
// trailing "/" removed, percent-decoded (invalid UTF-8 becomes U+FFFD), an
// empty path read as "index.html", then "/" followed by the parts joined
// with "/". The key only ever names an entry of a table, never a file.
std::string request_asset_key(std::string_view request_path);

// The content type of a served file ("text/javascript" for scripts).
std::string_view content_type_for(std::string_view path);

}  // namespace vellanes::config
