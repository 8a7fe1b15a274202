/*
 * Turns raw arguments into paths of ".vel" documents and announces them with the "file-opened"
 * event. At startup, process_cli_arguments sorts the arguments into flags, file URLs and plain
 * paths, then hands the collected paths to handle_document_paths, which filters by extension,
 * stores the first document in AppState under its mutex and emits that one. A second start goes
 * through on_second_instance instead, which emits each match as it is found and leaves AppState
 * untouched. Both routes share parse_url and local_path for URLs, absolute_against for relative
 * paths, and emit_opened for the event itself.
 */
#include "file_handler/file_handler.hpp"

#include <cerrno>
#include <climits>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "shell/core/logging.hpp"
#include "types/app_state.hpp"

namespace vellanes::file_handler {
namespace {

constexpr std::string_view kTarget = "vellane_lib::file_handler";
constexpr std::string_view kAppTarget = "vellane_lib::app";
constexpr std::string_view kEvent = "file-opened";

// A path between double quotes, backslashes and double quotes escaped.
std::string quoted_form(std::string_view path) {
  std::string out = "\"";
  for (char c : to_text_lossy(path)) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// Any stat failure counts as absent, including a denied directory or a dangling symbolic link,
// since stat follows links. A directory counts as present. Relative paths are looked up from this
// process's working directory.
bool exists_on_disk(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string current_directory() {
  std::string buffer(PATH_MAX, '\0');
  // The empty result on failure is what absolute_against reads as "no base", so relative paths
  // then stay relative.
  if (::getcwd(buffer.data(), buffer.size()) == nullptr) return {};
  // Drops the NUL padding after the text getcwd wrote; otherwise it would end up in the middle of
  // every joined path.
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

// `path` made absolute against `base`; unchanged when already absolute or
// when there is no base to resolve against.
std::string absolute_against(const std::string& path, const std::string& base) {
  if (path.starts_with('/') || base.empty()) return path;
  return base.ends_with('/') ? base + path : base + "/" + path;
}

// The last component of a path, or none ("/", "..", "" and ".").
std::optional<std::string_view> file_name(std::string_view path) {
  for (;;) {
    // The size checks here and below leave a lone "/" or "/." as it is, so the loop ends and the
    // name test after it gives none.
    if (path.size() > 1 && path.ends_with('/')) {
      path.remove_suffix(1);
    } else if (path.size() > 2 && path.ends_with("/.")) {
      path.remove_suffix(2);
    } else {
      break;
    }
  }
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return name;
}

// The part of the last component after its last ".": none when there is no
// "." or the component begins with its only "." (".vel"); empty for "a.".
std::optional<std::string_view> extension(std::string_view path) {
  const auto name = file_name(path);
  if (!name) return std::nullopt;
  const auto dot = name->rfind('.');
  // Only a last dot at position 0 rules the name out: in "..vel" it is at position 1, so the
  // extension is "vel".
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name->substr(dot + 1);
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// When opaque is false, path starts with "/", and local_path relies on that when it drops the
// first character. The host field holds the whole authority, including any user name or port.
struct Url {
  std::string scheme;  // lower case
  bool has_authority = false;
  std::string host;  // lower case
  std::string path;  // still percent-encoded
  bool opaque = false;  // "mailto:x": no hierarchical path
};

// Accepts any text with a scheme, so a plain file name such as "notes:1.vel" parses as an opaque
// URL with scheme "notes". Callers therefore have to look at the scheme before treating a result
// as a file URL.
std::optional<Url> parse_url(std::string_view text) {
  auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text.empty() || !is_alpha(text[0])) return std::nullopt;
  std::size_t i = 1;
  while (i < text.size() && (is_alpha(text[i]) || is_digit(text[i]) || text[i] == '+' || text[i] == '-' ||
                             text[i] == '.'))
    ++i;
  if (i >= text.size() || text[i] != ':') return std::nullopt;
  Url url;
  // Setting bit 0x20 lowers an ASCII letter, 'F' (0x46) becoming 'f' (0x66). The letter test keeps
  // other characters from being altered.
  for (char c : text.substr(0, i)) url.scheme += static_cast<char>(is_alpha(c) ? (c | 0x20) : c);
  std::string_view rest = text.substr(i + 1);
  // Query and fragment go before the authority is split off, so a "/" inside them cannot be taken
  // for the start of the path.
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.starts_with("//")) {
    url.has_authority = true;
    rest.remove_prefix(2);
    const auto end = rest.find('/');
    for (char c : rest.substr(0, end)) url.host += static_cast<char>(is_alpha(c) ? (c | 0x20) : c);
    rest = end == std::string_view::npos ? std::string_view("/") : rest.substr(end);
  }
  if (!rest.starts_with('/')) {
    if (url.scheme == "file") {
      url.path = "/" + std::string(rest);  // "file:a.vel" is "file:///a.vel"
    } else {
      url.opaque = true;
    }
  } else {
    url.path = std::string(rest);
  }
  return url;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" without two hex digits after it is copied as it stands, so "%zz" and a final "%4" survive.
// "%20" gives 2 * 16 + 0 = 32, a space. Output is not decoded again: "%2520" becomes "%20".
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Resolves dot segments while walking the path: "/a/%2e%2e/b/./c.vel" pushes "a", pops it, pushes
// "b", skips "." and pushes "c.vel", giving "/b/c.vel". The scheme is not looked at here, so
// callers that want file URLs only must test it themselves.
std::optional<std::string> local_path(const Url& url) {
  if (url.opaque) return std::nullopt;
  if (!url.host.empty() && url.host != "localhost") return std::nullopt;
  std::vector<std::string> segments;
  std::string_view path = std::string_view(url.path).substr(1);
  for (;;) {
    const auto slash = path.find('/');
    std::string_view raw = path.substr(0, slash);
    std::string lowered;
    for (char c : raw) lowered += static_cast<char>((c >= 'A' && c <= 'Z') ? c | 0x20 : c);
    const bool last = slash == std::string_view::npos;
    if (lowered == "." || lowered == "%2e") {
      // A dot segment in last place leaves an empty segment, which keeps the trailing slash:
      // "/a/b/.." becomes "/a/".
      if (last) segments.emplace_back();
    } else if (lowered == ".." || lowered == ".%2e" || lowered == "%2e." || lowered == "%2e%2e") {
      // A ".." at the root has nothing to remove and is dropped, so the result cannot climb above
      // "/".
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else {
      std::string decoded = percent_decode(raw);
      // A NUL from "%00" would end the path early in calls that take C strings such as stat, so
      // the whole URL is refused.
      if (decoded.find('\0') != std::string::npos) return std::nullopt;
      segments.push_back(std::move(decoded));
    }
    if (last) break;
    path.remove_prefix(slash + 1);
  }
  std::string out;
  for (const auto& segment : segments) out += "/" + segment;
  return out.empty() ? std::string("/") : out;
}

// A failed emission is logged and goes no further, so callers carry on. The hand_off flag picks
// only the wording and the level for success: debug for a second start, info otherwise.
void emit_opened(shell::AppHandle app, const std::string& path, std::string_view target, bool hand_off) {
  auto status = app.emit(kEvent, json(path));
  if (hand_off) {
    if (status.ok()) {
      log::debug(target, "📡 APP - file-opened event emitted successfully!");
    } else {
      log::error(target, fmt::format("❌ APP - Error during emission: {}", status.error()));
    }
  } else {
    if (status.ok()) {
      log::info(target, "✅ FILE_HANDLER - Event emitted successfully");
    } else {
      log::error(target, fmt::format("❌ FILE_HANDLER - Error emitting event: {}", status.error()));
    }
  }
}

}  // namespace

std::string to_text_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  while (i < bytes.size()) {
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    // The second byte is narrowed for four leads: E0 and F0 to shut out overlong forms, ED to shut
    // out surrogates, F4 to stay within U+10FFFF. Later bytes use the full 80 to BF range.
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    if (length == 0) {  // not a lead byte
      out += kReplacement;
      ++i;
      continue;
    }
    // Take the longest valid prefix; a broken sequence becomes one U+FFFD.
    std::size_t taken = 1;
    while (taken < length && i + taken < bytes.size()) {
      const unsigned char c = byte(i + taken);
      const bool ok = taken == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
      if (!ok) break;
      ++taken;
    }
    if (taken == length) {
      out.append(bytes.substr(i, length));
    } else {
      out += kReplacement;
    }
    // The byte that broke a sequence is not consumed and is examined next as a possible lead. E2
    // 82 'x' thus gives one replacement and then 'x', while ED A0 80 gives three, since A0 is
    // above the limit of 9F.
    i += taken;
  }
  return out;
}

std::optional<std::string> url_to_path(std::string_view text) {
  auto url = parse_url(text);
  if (!url) return std::nullopt;
  return local_path(*url);
}

// Judges the name alone and never touches the disk, so a missing file or a directory named "a.vel"
// passes. Each call also writes a debug line.
bool is_document_path(std::string_view path) {
  const auto ext = extension(path);
  const bool document = ext && equals_ignoring_ascii_case(*ext, "vel");
  log::debug(kTarget, fmt::format("🔍 FILE_HANDLER - {} is .vel: {}", quoted_form(path), document));
  return document;
}

void handle_document_paths(shell::AppHandle app, const std::vector<std::string>& paths) {
  log::debug(kTarget, fmt::format("🎯 FILE_HANDLER - Processing {} file(s)", paths.size()));
  for (const auto& path : paths) {
    log::debug(kTarget, fmt::format("📁 FILE_HANDLER - File received: {}", quoted_form(path)));
    const auto ext = extension(path);
    log::debug(kTarget, fmt::format("📁 FILE_HANDLER - Extension: {}",
                                    ext ? fmt::format("Some({})", quoted_form(*ext)) : std::string("None")));
    // Reported only: a document that does not exist is still kept, stored and announced.
    log::debug(kTarget, fmt::format("📁 FILE_HANDLER - Exists: {}", exists_on_disk(path)));
  }

  std::vector<std::string> documents;
  for (const auto& path : paths)
    if (is_document_path(path)) documents.push_back(to_text_lossy(path));
  if (documents.empty()) {
    log::debug(kTarget, "❌ FILE_HANDLER - No .vel file found in the list");
    return;
  }

  log::info(kTarget, fmt::format("✅ FILE_HANDLER - {} .vel file(s) found", documents.size()));
  const std::string& first = documents.front();
  log::debug(kTarget, fmt::format("💾 FILE_HANDLER - Storing file: {}", first));
  // Without an AppState the event is still emitted. The lock ends with this block, so the mutex is
  // not held during emission, and the path is stored first, so code reacting to the event can
  // already find it there.
  if (auto* state = app.try_state<AppState>()) {
    std::lock_guard lock(state->mutex);
    state->startup_file = first;
  }

  log::debug(kTarget, "📡 FILE_HANDLER - Emitting file-opened event");
  emit_opened(app, first, kTarget, false);
}

void process_cli_arguments(shell::AppHandle app, const std::vector<std::string>& args) {
  log::debug(kTarget, fmt::format("🖥️ FILE_HANDLER - Processing CLI arguments: {} argument(s)", args.size()));
  for (std::size_t i = 0; i < args.size(); ++i)
    log::debug(kTarget, fmt::format("📋 FILE_HANDLER - Argument {}: {}", i, to_text_lossy(args[i])));

  const std::string cwd = current_directory();
  std::vector<std::string> paths;
  auto add_from_url = [&](const std::string& arg, const std::string& shown) {
    if (auto path = url_to_path(arg)) {
      log::debug(kTarget, fmt::format("✅ FILE_HANDLER - Adding from URL: {}", quoted_form(*path)));
      paths.push_back(std::move(*path));
    } else {
      log::debug(kTarget, fmt::format("❌ FILE_HANDLER - URL not convertible to path: {}", shown));
    }
  };

  // Starts at 1 to skip the executable's path; an empty argument list simply leaves nothing to do.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const std::string shown = to_text_lossy(arg);
    log::debug(kTarget, fmt::format("🔍 FILE_HANDLER - Processing argument: {}", shown));
    if (arg.starts_with('-')) {
      log::debug(kTarget, fmt::format("⏭️ FILE_HANDLER - Argument ignored (flag): {}", shown));
      continue;
    }
    // A file URL is a path in disguise: turned into one before anything is
    // tested, so the interface never receives the URL text.
    const auto url = parse_url(arg);
    if (url && url->scheme == "file") {
      add_from_url(arg, shown);
      continue;
    }
    const bool exists = exists_on_disk(arg);
    const bool document = is_document_path(arg);
    log::debug(kTarget, fmt::format("🔍 FILE_HANDLER - Path created: {}", quoted_form(arg)));
    log::debug(kTarget, fmt::format("🔍 FILE_HANDLER - File exists: {}", exists));
    log::debug(kTarget, fmt::format("🔍 FILE_HANDLER - Ends with .vel: {}", document));
    // Either test is enough: a missing "new.vel" passes by name, and an existing "a.txt" passes
    // here but is dropped later by handle_document_paths. Testing this before the URL fallback
    // lets an existing file named "x:y" be taken as a path.
    if (exists || document) {
      // Saved back later by path, so it must not depend on a working
      // directory the interface knows nothing of.
      std::string path = absolute_against(arg, cwd);
      log::debug(kTarget, fmt::format("✅ FILE_HANDLER - Adding as file path: {}", quoted_form(path)));
      paths.push_back(std::move(path));
      continue;
    }
    if (!url) {
      log::debug(kTarget, fmt::format("❌ FILE_HANDLER - Unrecognized argument: {}", shown));
      continue;
    }
    add_from_url(arg, shown);
  }

  // With nothing collected, handle_document_paths is not called, so a document already stored
  // stays and no event goes out.
  if (paths.empty()) return;
  log::info(kTarget, fmt::format("📂 FILE_HANDLER - Processing {} file(s) from CLI", paths.size()));
  handle_document_paths(app, paths);
}

void on_second_instance(shell::AppHandle app, const std::vector<std::string>& args, const std::string& cwd) {
  log::debug(kAppTarget, "🔄 APP - Single-instance plugin activated");
  log::debug(kAppTarget, fmt::format("📋 APP - Number of arguments: {}", args.size()));
  for (std::size_t i = 0; i < args.size(); ++i)
    log::debug(kAppTarget, fmt::format("📋 APP - Argument {}: {}", i, to_text_lossy(args[i])));

  // Unlike the startup route, this loop includes the executable's path, does not skip arguments
  // starting with "-", and announces every match instead of the first.
  for (const auto& arg : args) {
    const std::string text = to_text_lossy(arg);
    log::debug(kAppTarget, fmt::format("🔍 APP - Checking argument: {}", text));
    std::string candidate = text;
    if (auto url = parse_url(text); url && url->scheme == "file") {
      auto path = local_path(*url);
      if (!path) {
        log::debug(kAppTarget, fmt::format("❌ APP - URL not convertible to path: {}", text));
        continue;
      }
      // Percent-decoding can produce bytes that are not UTF-8, such as "%FF", so the path is
      // converted again although the argument already was.
      candidate = to_text_lossy(*path);
    }
    // Compares the ending itself, in lower case only: "NOTES.VEL" is refused, while a bare ".vel"
    // is accepted. Both differ from is_document_path.
    if (candidate.size() >= 4 && candidate.ends_with(".vel")) {
      // Relative to the second start's working directory, not ours.
      const std::string path = absolute_against(candidate, cwd);
      log::info(kAppTarget, fmt::format("✅ APP - .vel file detected: {}", path));
      emit_opened(app, path, kAppTarget, true);
    } else {
      log::debug(kAppTarget, fmt::format("❌ APP - Not a .vel file: {}", text));
    }
  }

  // Runs whether or not a document was found. A missing window is skipped, and the result of
  // focusing is ignored.
  if (auto window = app.window("main")) (void)window->set_focus();
}

}  // namespace vellanes::file_handler
