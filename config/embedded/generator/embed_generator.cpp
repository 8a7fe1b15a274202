// Build-time generator of an embedded-file table: compresses every file below
// a folder with brotli, chooses a perfect-hash key and displacements for the
// paths, and writes a C++ source that defines `embedded_files()`.
//
//   vellanes_embed_generator [--depfile FILE] [--style array|string]
//                            [--quality N] [--window N] <folder> <output.cpp>
//
// A folder that does not exist gives a table with no files. The depfile names
// every embedded file and every folder that was walked (or, for a missing
// folder, its nearest existing ancestor), so adding, changing or removing a
// file re-runs the generator.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <brotli/encode.h>
#include <sodium.h>

#include "config/embedded/perfect_hash.hpp"

namespace fs = std::filesystem;
namespace phf = vellanes::config::phf;

namespace {

struct Options {
  std::optional<fs::path> depfile;
  bool string_style = false;
  int quality = 10;
  int window = 22;
  fs::path folder;
  fs::path output;
};

struct File {
  std::string path;  // "/" + relative path with "/" separators
  fs::path source;
  std::vector<std::uint8_t> content;
  std::vector<std::uint8_t> stored;
};

[[noreturn]] void die(const std::string& message) {
  std::cerr << "vellanes_embed_generator: " << message << '\n';
  std::exit(1);
}

void usage() {
  die("usage: vellanes_embed_generator [--depfile FILE] [--style array|string] [--quality N] [--window N] "
      "<folder> <output.cpp>");
}

int parse_int(const std::string& text, int low, int high) {
  try {
    std::size_t used = 0;
    const int value = std::stoi(text, &used);
    if (used == text.size() && value >= low && value <= high) return value;
  } catch (...) {
  }
  die("bad number: " + text);
}

Options parse_options(int argc, char** argv) {
  Options options;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage();
      return argv[++i];
    };
    if (arg == "--depfile") {
      options.depfile = fs::path(value());
    } else if (arg == "--style") {
      const std::string style = value();
      if (style != "array" && style != "string") usage();
      options.string_style = style == "string";
    } else if (arg == "--quality") {
      options.quality = parse_int(value(), BROTLI_MIN_QUALITY, BROTLI_MAX_QUALITY);
    } else if (arg == "--window") {
      options.window = parse_int(value(), BROTLI_MIN_WINDOW_BITS, BROTLI_MAX_WINDOW_BITS);
    } else if (arg.starts_with("--")) {
      usage();
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) usage();
  options.folder = positional[0];
  options.output = positional[1];
  return options;
}

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die("cannot read " + path.string());
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) die("cannot read " + path.string());
  return bytes;
}

// Every regular file below `folder` (symbolic links to files included), in
// the byte order of their paths, and the folders that were walked.
void list_folder(const fs::path& folder, std::vector<File>& files, std::vector<fs::path>& folders) {
  folders.push_back(folder);
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, ec), end;
  if (ec) die("cannot list " + folder.string() + ": " + ec.message());
  for (; it != end; it.increment(ec)) {
    if (ec) die("cannot list " + folder.string() + ": " + ec.message());
    const fs::directory_entry& entry = *it;
    if (entry.is_directory(ec)) {
      folders.push_back(entry.path());
    } else if (entry.is_regular_file(ec)) {
      File file;
      file.path = "/" + entry.path().lexically_relative(folder).generic_string();
      file.source = entry.path();
      files.push_back(std::move(file));
    }
  }
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.path < b.path; });
}

void compress_all(std::vector<File>& files, int quality, int window) {
  for (File& file : files) file.content = read_file(file.source);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    for (std::size_t i = next++; i < files.size(); i = next++) {
      File& file = files[i];
      std::size_t size = BrotliEncoderMaxCompressedSize(file.content.size());
      if (size == 0) size = file.content.size() + 1024;
      file.stored.resize(size);
      if (!BrotliEncoderCompress(quality, window, BROTLI_MODE_GENERIC, file.content.size(), file.content.data(),
                                 &size, file.stored.data())) {
        failed = true;
        return;
      }
      file.stored.resize(size);
    }
  };
  const unsigned count = std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 16);
  std::vector<std::thread> threads;
  for (unsigned t = 1; t < count && t < files.size(); ++t) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();
  if (failed) die("brotli compression failed");
}

std::string script_hash(const std::vector<std::uint8_t>& content) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, content.data(), content.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return std::string("'sha256-") + b64 + "'";
}

struct PerfectHash {
  std::uint64_t key = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> displacements;
  std::vector<std::size_t> slots;  // slot -> index into the path list
};

// One attempt of hash and displace with a given key: buckets by g, largest
// first, each given the first displacement pair that puts all its paths on
// free slots of their own.
std::optional<PerfectHash> try_key(std::uint64_t key, const std::vector<std::string>& paths) {
  const std::size_t n = paths.size();
  const std::size_t bucket_count = (n + 4) / 5;
  std::vector<phf::PathHashes> hashes(n);
  for (std::size_t i = 0; i < n; ++i) hashes[i] = phf::hash_path(key, paths[i]);

  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < n; ++i) buckets[hashes[i].g % bucket_count].push_back(i);
  std::vector<std::size_t> order(bucket_count);
  for (std::size_t b = 0; b < bucket_count; ++b) order[b] = b;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

  PerfectHash result;
  result.key = key;
  result.displacements.assign(bucket_count, {0, 0});
  constexpr std::size_t kFree = static_cast<std::size_t>(-1);
  std::vector<std::size_t> map(n, kFree);
  std::vector<std::uint64_t> tried(n, 0);
  std::uint64_t generation = 0;
  std::vector<std::size_t> placed;

  for (const std::size_t b : order) {
    const auto& bucket = buckets[b];
    if (bucket.empty()) break;
    bool done = false;
    for (std::uint32_t d1 = 0; d1 < n && !done; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !done; ++d2) {
        ++generation;
        placed.clear();
        bool fits = true;
        for (const std::size_t i : bucket) {
          const std::size_t slot = phf::displace(hashes[i].f1, hashes[i].f2, d1, d2) % n;
          if (map[slot] != kFree || tried[slot] == generation) {
            fits = false;
            break;
          }
          tried[slot] = generation;
          placed.push_back(slot);
        }
        if (!fits) continue;
        for (std::size_t k = 0; k < bucket.size(); ++k) map[placed[k]] = bucket[k];
        result.displacements[b] = {d1, d2};
        done = true;
      }
    }
    if (!done) return std::nullopt;
  }
  result.slots = std::move(map);
  return result;
}

PerfectHash search(const std::vector<std::string>& paths) {
  // A fixed seed: the same folder always gives the same table.
  std::mt19937_64 keys(0x76656c6c616e6573ULL);
  if (paths.empty()) return PerfectHash{keys(), {}, {}};
  for (int attempt = 0; attempt < 100000; ++attempt) {
    if (auto found = try_key(keys(), paths)) return *found;
  }
  die("no perfect hash found");
}

class Writer {
 public:
  void text(std::string_view s) { out_.append(s); }

  // The bytes as the initializer of an unsigned char array of size + 1
  // elements (the extra one a terminating zero).
  void bytes(const std::vector<std::uint8_t>& data, bool string_style) {
    static const char* kHex = "0123456789abcdef";
    if (string_style) {
      out_.reserve(out_.size() + data.size() * 3);
      std::size_t column = 0;
      out_.push_back('"');
      for (const std::uint8_t b : data) {
        if (column >= 120) {
          out_.append("\"\n\"");
          column = 0;
        }
        if (b >= 0x20 && b < 0x7f && b != '\\' && b != '"' && b != '?') {
          out_.push_back(static_cast<char>(b));
          column += 1;
        } else {
          // Always three octal digits, so a following digit is never absorbed.
          out_.push_back('\\');
          out_.push_back(static_cast<char>('0' + (b >> 6)));
          out_.push_back(static_cast<char>('0' + ((b >> 3) & 7)));
          out_.push_back(static_cast<char>('0' + (b & 7)));
          column += 4;
        }
      }
      out_.push_back('"');
    } else {
      out_.reserve(out_.size() + data.size() * 5 + 8);
      out_.append("{\n");
      std::size_t column = 0;
      for (const std::uint8_t b : data) {
        out_.append("0x");
        out_.push_back(kHex[b >> 4]);
        out_.push_back(kHex[b & 15]);
        out_.push_back(',');
        if (++column == 24) {
          out_.push_back('\n');
          column = 0;
        }
      }
      out_.append("0}");
    }
  }

  const std::string& str() const { return out_; }

 private:
  std::string out_;
};

std::string generate(const std::vector<File>& files, const PerfectHash& hash, const std::vector<std::string>& hashes,
                     bool string_style) {
  // Each path followed directly by its stream, entry after entry in slot order.
  std::vector<std::uint8_t> blob;
  struct Span {
    std::size_t path_offset, path_size, stored_offset, stored_size;
  };
  std::vector<Span> spans;
  for (const std::size_t index : hash.slots) {
    const File& file = files[index];
    Span span{blob.size(), file.path.size(), 0, 0};
    blob.insert(blob.end(), file.path.begin(), file.path.end());
    span.stored_offset = blob.size();
    span.stored_size = file.stored.size();
    blob.insert(blob.end(), file.stored.begin(), file.stored.end());
    spans.push_back(span);
  }

  Writer w;
  w.text("// Generated by vellanes_embed_generator. Do not edit.\n");
  w.text("#include <cstdint>\n#include <span>\n#include <string_view>\n#include <utility>\n\n");
  w.text("#include \"config/embedded/embedded_files.hpp\"\n\n");
  w.text("namespace vellanes::config {\nnamespace {\n\n");
  w.text("const unsigned char kBlob[" + std::to_string(blob.size() + 1) + "] = ");
  if (string_style && blob.empty()) {
    w.text("\"\"");
  } else {
    w.bytes(blob, string_style);
  }
  w.text(";\n\n}  // namespace\n\n");

  w.text("const EmbeddedFileTable& embedded_files() {\n");
  w.text("  using Pair = std::pair<std::uint32_t, std::uint32_t>;\n");
  std::string displacements = "std::span<const Pair>{}";
  if (!hash.displacements.empty()) {
    w.text("  static const Pair displacements[] = {\n");
    for (const auto& [d1, d2] : hash.displacements) {
      w.text("      {" + std::to_string(d1) + "u, " + std::to_string(d2) + "u},\n");
    }
    w.text("  };\n");
    displacements = "std::span<const Pair>(displacements)";
  }
  std::string entries = "std::span<const EmbeddedFileEntry>{}";
  if (!spans.empty()) {
    w.text("  static const EmbeddedFileEntry entries[] = {\n");
    for (const Span& s : spans) {
      w.text("      {std::string_view(reinterpret_cast<const char*>(kBlob + " + std::to_string(s.path_offset) + "), " +
             std::to_string(s.path_size) + "), std::span<const std::uint8_t>(kBlob + " +
             std::to_string(s.stored_offset) + ", " + std::to_string(s.stored_size) + ")},\n");
    }
    w.text("  };\n");
    entries = "std::span<const EmbeddedFileEntry>(entries)";
  }
  std::string globals = "std::span<const ScriptHash>{}";
  if (!hashes.empty()) {
    w.text("  static const ScriptHash global_hashes[] = {\n");
    for (const std::string& h : hashes) w.text("      {ScriptHash::Kind::Script, \"" + h + "\"},\n");
    w.text("  };\n");
    globals = "std::span<const ScriptHash>(global_hashes)";
  }
  char key[32];
  std::snprintf(key, sizeof key, "0x%016llxULL", static_cast<unsigned long long>(hash.key));
  // No page has hashes of its own: the per-page map is empty.
  char page_key[32];
  std::snprintf(page_key, sizeof page_key, "0x%016llxULL",
                static_cast<unsigned long long>(std::mt19937_64(hash.key)()));
  w.text("  static const EmbeddedFileTable table(\n");
  w.text(std::string("      PerfectHashMap<EmbeddedFileEntry>{") + key + ", " + displacements + ", " + entries +
         "},\n");
  w.text("      " + globals + ",\n");
  w.text(std::string("      PerfectHashMap<PageScriptHashes>{") + page_key + ", {}, {}});\n");
  w.text("  return table;\n}\n\n}  // namespace vellanes::config\n");
  return w.str();
}

std::string depfile_escape(const std::string& path) {
  std::string out;
  for (const char c : path) {
    if (c == ' ' || c == '#') out.push_back('\\');
    if (c == '$') out.push_back('$');
    out.push_back(c);
  }
  return out;
}

// Writes to a temporary file beside `path` and renames it into place, so a
// failed run never leaves a half-written source behind.
void write_atomically(const fs::path& path, const std::string& content) {
  const fs::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) die("cannot write " + temporary.string());
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.flush();
    if (!out) die("cannot write " + temporary.string());
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) die("cannot write " + path.string() + ": " + ec.message());
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  if (sodium_init() < 0) die("libsodium failed to start");

  std::error_code ec;
  const fs::path folder = fs::absolute(options.folder, ec).lexically_normal();
  std::vector<File> files;
  std::vector<fs::path> watched;
  if (fs::is_directory(folder, ec)) {
    list_folder(folder, files, watched);
  } else if (fs::exists(folder, ec)) {
    die(folder.string() + " is not a folder");
  } else {
    // Watch the nearest existing ancestor: creating the folder changes it.
    fs::path ancestor = folder.parent_path();
    while (!ancestor.empty() && !fs::exists(ancestor, ec) && ancestor != ancestor.parent_path()) {
      ancestor = ancestor.parent_path();
    }
    if (!ancestor.empty()) watched.push_back(ancestor);
  }

  compress_all(files, options.quality, options.window);

  std::vector<std::string> paths;
  std::vector<std::string> hashes;
  for (const File& file : files) {
    paths.push_back(file.path);
    if (file.path.ends_with(".js")) hashes.push_back(script_hash(file.content));
  }
  const PerfectHash hash = search(paths);

  write_atomically(options.output, generate(files, hash, hashes, options.string_style));

  if (options.depfile) {
    std::string dep = depfile_escape(fs::absolute(options.output).lexically_normal().string()) + ":";
    for (const fs::path& p : watched) dep += " \\\n  " + depfile_escape(p.string());
    for (const File& file : files) dep += " \\\n  " + depfile_escape(file.source.string());
    dep += "\n";
    write_atomically(*options.depfile, dep);
  }
  return 0;
}
