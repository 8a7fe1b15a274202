/*
 * Turns a request path into content compiled into the executable. serve_request normalises the
 * path, derives four candidate keys and asks find_file for each until one gives bytes. find_file
 * hashes the key to a slot, compares the key stored there and decompresses the entry anew on each
 * call, as no result is kept. The table holds only views, so the data it was built from must
 * outlive it. A miss is an empty optional, not an exception.
 */
#include "config/embedded/embedded_files.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include <brotli/decode.h>
#include <fmt/format.h>

#include "config/embedded/perfect_hash.hpp"
#include "shell/core/logging.hpp"

namespace vellanes::config {
namespace {

constexpr std::string_view kAssetsTarget = "vellane_lib::shell::assets";
constexpr std::size_t kBlockSize = 4096;

// These two overloads give lookup the key of either entry type, so one template serves both maps.
std::string_view key_of_entry(const EmbeddedFileEntry& entry) { return entry.path; }
std::string_view key_of_entry(const PageScriptHashes& entry) { return entry.page; }

// The entry whose key is exactly `path` (same length, same bytes), if any.
template <class Entry>
const Entry* lookup(const PerfectHashMap<Entry>& map, std::string_view path) {
  const auto slot = perfect_hash_slot(map.key, map.displacements, map.entries.size(), path);
  if (!slot) return nullptr;
  const Entry& entry = map.entries[*slot];
  // The hash sends unknown paths to some slot too, so only this comparison tells a hit from a
  // miss.
  return key_of_entry(entry) == path ? &entry : nullptr;
}

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// One complete brotli stream to its content, fed and drained in blocks of
// kBlockSize bytes. A damaged, truncated or overlong stream gives nothing.
std::optional<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  // The decoder is null when it could not be created, for example for want of memory.
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> content;
  // Interface files shrink to a third or a quarter of their size: room for
  // that saves most of the regrowth of a large script's buffer.
  content.reserve(stream.size() * 4);
  std::array<std::uint8_t, kBlockSize> block;
  std::size_t consumed = 0;  // bytes of `stream` handed to the decoder so far
  std::size_t available_in = 0;
  const std::uint8_t* next_in = stream.data();
  for (;;) {
    // A new block is handed over only once the decoder has used up the last one. When it stops
    // because the output is full, next_in and available_in still describe the unread rest and must
    // stay as they are. A stream of 10000 bytes goes in as 4096, 4096 and 1808.
    if (available_in == 0 && consumed < stream.size()) {
      next_in = stream.data() + consumed;
      available_in = std::min(kBlockSize, stream.size() - consumed);
      consumed += available_in;
    }
    std::size_t available_out = block.size();
    std::uint8_t* next_out = block.data();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // The decoder has moved next_out past what it wrote, so just that part of the block is
    // appended, possibly nothing.
    content.insert(content.end(), block.data(), next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // The stream has ended, so bytes left in this block or not yet handed over are trailing
        // data, and the whole result is refused.
        if (available_in != 0 || consumed != stream.size()) return std::nullopt;
        return content;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // The decoder wants more but everything was handed over: the stream is truncated. Without
        // this check the loop would never end.
        if (consumed == stream.size()) return std::nullopt;
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_ERROR:
      default:
        return std::nullopt;
    }
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" with two hex digits becomes that byte; any other "%" stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so "%2" at the end is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      // "%2F" gives 2 * 16 + 15 = 47, which is "/". Skipping the digits means a decoded byte is
      // never decoded again: "%2541" becomes "%41", not "A".
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Well-formed UTF-8 is kept; every maximal ill-formed subsequence becomes one
// U+FFFD.
std::string utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    std::size_t needed = 0;
    // Only the first continuation byte has narrower bounds: after E0 and F0 they shut out overlong
    // forms, after ED the surrogates, and after F4 everything beyond U+10FFFF.
    unsigned char lower = 0x80, upper = 0xBF;  // bounds of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
    } else if (lead == 0xE0) {
      needed = 2, lower = 0xA0;
    } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
      needed = 2;
    } else if (lead == 0xED) {
      needed = 2, upper = 0x9F;
    } else if (lead == 0xF0) {
      needed = 3, lower = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
      needed = 3;
    } else if (lead == 0xF4) {
      needed = 3, upper = 0x8F;
    } else {
      // No sequence can start with a stray continuation byte, C0, C1 or F5 to FF, so each is
      // replaced on its own.
      out.append(kReplacement);
      ++i;
      continue;
    }
    std::size_t seen = 1;
    bool complete = true;
    for (; seen <= needed; ++seen) {
      if (i + seen >= bytes.size()) {
        complete = false;
        break;
      }
      const auto c = static_cast<unsigned char>(bytes[i + seen]);
      if (c < lower || c > upper) {
        complete = false;
        break;
      }
      lower = 0x80, upper = 0xBF;
    }
    if (complete) {
      out.append(bytes.substr(i, needed + 1));
      i += needed + 1;
    } else {
      // For C3 28, seen is still 1, so C3 is replaced and "(" is read next. For E2 82 "x", seen is
      // 2, so both bytes share one replacement.
      out.append(kReplacement);
      i += seen;  // the offending byte starts the next sequence
    }
  }
  return out;
}

// Steps 1 and 2 of the request rule: the decoded path without its leading "/".
std::string request_path_of(std::string_view request) {
  // Just one slash goes, so "/" becomes empty and is read as "index.html", while "//" leaves "/",
  // which ends up as the key "/".
  if (!request.empty() && request.back() == '/') request.remove_suffix(1);
  // Decoding comes first because escapes can produce invalid UTF-8. It also comes before key_of
  // splits the path, so "%2F" separates parts like a plain slash.
  std::string path = utf8_lossy(percent_decode(request));
  if (path.empty()) return "index.html";
  if (path.front() == '/') path.erase(0, 1);
  return path;
}

// Step 3: "/" in front, the parts joined with "/", no "/" at the end unless
// the key is "/" alone. Empty parts (from "//") vanish; "." and ".." are kept
// as parts, so they can only ever fail to match an entry.
std::string key_of(std::string_view path) {
  std::string key = "/";
  std::size_t start = 0;
  // start may equal the size, which gives one last empty part; the step past it then ends the
  // loop, also for an empty path.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty()) {
      key.append(part);
      key.push_back('/');
    }
    start = end + 1;
  }
  if (key.size() > 1) key.pop_back();
  return key;
}

std::string lowercase_extension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  // Only the last part of the path counts, so "/dir.js/file" has no extension, while "/.js" has
  // "js".
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(name.substr(dot + 1));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

}  // namespace

std::optional<std::size_t> perfect_hash_slot(std::uint64_t key,
                                             std::span<const std::pair<std::uint32_t, std::uint32_t>> displacements,
                                             std::size_t entry_count, std::string_view path) {
  // Both sizes are divisors below, so an empty map has to leave here.
  if (displacements.empty() || entry_count == 0) return std::nullopt;
  const phf::PathHashes h = phf::hash_path(key, path);
  // The hash works in two steps: g picks a displacement pair, which then combines with f1 and f2
  // into the slot. The generated tables must be laid out by the same arithmetic, or existing paths
  // would not be found.
  const auto& [d1, d2] = displacements[h.g % displacements.size()];
  return static_cast<std::size_t>(phf::displace(h.f1, h.f2, d1, d2) % entry_count);
}

EmbeddedFileTable::EmbeddedFileTable(PerfectHashMap<EmbeddedFileEntry> files,
                                     std::span<const ScriptHash> global_hashes,
                                     PerfectHashMap<PageScriptHashes> page_hashes)
    : files_(files), global_hashes_(global_hashes), page_hashes_(page_hashes) {}

std::optional<std::vector<std::uint8_t>> EmbeddedFileTable::find_file(std::string_view path) const {
  const EmbeddedFileEntry* entry = lookup(files_, path);
  if (!entry) return std::nullopt;
  auto content = decompress(entry->stored);
  // An entry that exists but cannot be decompressed is logged as an error; to the caller it looks
  // the same as a missing one.
  if (!content) {
    log::error(kAssetsTarget, fmt::format("Asset `{}` could not be decompressed", path));
  }
  return content;
}

std::vector<ScriptHash> EmbeddedFileTable::script_hashes_for(std::string_view page) const {
  std::vector<ScriptHash> hashes(global_hashes_.begin(), global_hashes_.end());
  // The page's own hashes follow the global ones without removing duplicates; an unknown page gets
  // the global ones alone.
  if (const PageScriptHashes* own = lookup(page_hashes_, page)) {
    hashes.insert(hashes.end(), own->hashes.begin(), own->hashes.end());
  }
  return hashes;
}

std::string request_asset_key(std::string_view request_path) { return key_of(request_path_of(request_path)); }

std::optional<ServedFile> serve_request(const EmbeddedFileTable& table, std::string_view request_path) {
  const std::string path = request_path_of(request_path);
  // For "/docs/" the keys are "/docs", "/docs.html", "/docs/index.html" and "/index.html". The
  // suffixes go onto the decoded path, after its trailing slash is gone.
  const std::string attempts[] = {key_of(path), key_of(path + ".html"), key_of(path + "/index.html"),
                                  key_of("index.html")};
  for (std::size_t i = 0; i < std::size(attempts); ++i) {
    // The step is logged before the fallback is tried, so the last message names the key that
    // answered, or the last one that failed.
    if (i > 0) {
      log::debug(kAssetsTarget,
                 fmt::format("Asset `{}` not found; fallback to `{}`", attempts[i - 1], attempts[i]));
    }
    if (auto bytes = table.find_file(attempts[i])) return ServedFile{attempts[i], std::move(*bytes)};
  }
  return std::nullopt;
}

std::string_view content_type_for(std::string_view path) {
  struct Type {
    std::string_view extension, type;
  };
  static constexpr Type kTypes[] = {
      {"js", "text/javascript"},     {"mjs", "text/javascript"},
      {"css", "text/css"},           {"html", "text/html"},
      {"htm", "text/html"},          {"svg", "image/svg+xml"},
      {"woff2", "font/woff2"},       {"woff", "font/woff"},
      {"ttf", "font/ttf"},           {"otf", "font/otf"},
      {"json", "application/json"},  {"map", "application/json"},
      {"png", "image/png"},          {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},        {"gif", "image/gif"},
      {"webp", "image/webp"},        {"ico", "image/vnd.microsoft.icon"},
      {"wasm", "application/wasm"},  {"txt", "text/plain"},
  };
  const std::string ext = lowercase_extension(path);
  // A path without an extension gives an empty string, which matches no row and gets the generic
  // type.
  for (const Type& t : kTypes) {
    if (t.extension == ext) return t.type;
  }
  return "application/octet-stream";
}

}  // namespace vellanes::config
