/*
 * Turns version text into a Version, orders two of them and prints one back. Parsing peels the
 * text from the outside in: a leading "v", then the build metadata, then the pre-release, until
 * only the three dotted numbers remain. The first bad piece ends it with an error that quotes the
 * whole input. The comparison relies on the identifier checks made during parsing.
 */
#include "shell/updater/version.hpp"

#include <fmt/format.h>

#include <charconv>

namespace vellanes::shell::updater {
namespace {

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool identifier_chars(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!ok) return false;
  }
  return true;
}

// `part` is the piece to convert; `text` is the whole input, used only in the error messages. The
// digit check comes first and rules out empty pieces and signs, so the conversion can then fail
// only on overflow, as with 18446744073709551616.
Result<std::uint64_t> numeric_part(std::string_view part, std::string_view text, const char* what) {
  if (!all_digits(part)) return fail(fmt::format("invalid version {:?}: the {} is not a number", text, what));
  if (part.size() > 1 && part[0] == '0')
    return fail(fmt::format("invalid version {:?}: the {} has a leading zero", text, what));
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc() || end != part.data() + part.size())
    return fail(fmt::format("invalid version {:?}: the {} is too large", text, what));
  return value;
}

// Empty pieces are kept: "a..b" gives "a", "", "b", and an empty input gives one empty piece.
// Callers depend on this to reject stray dots. The views point into the text behind `s` and must
// not outlive it.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    auto pos = s.find(sep, start);
    if (pos == std::string_view::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, pos - start));
    start = pos + 1;
  }
}

}  // namespace

Result<Version> parse_version(std::string_view text) {
  std::string_view rest = text;
  if (!rest.empty() && (rest[0] == 'v' || rest[0] == 'V')) rest.remove_prefix(1);
  Version v;
  // Build metadata is cut off before the search for "-", since it may hold dashes itself:
  // "1.2.3+a-b" has no pre-release.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    const auto build = rest.substr(plus + 1);
    for (auto id : split(build, '.'))
      if (!identifier_chars(id)) return fail(fmt::format("invalid version {:?}: bad build metadata", text));
    v.build = std::string(build);
    rest = rest.substr(0, plus);
  }
  // Only the first dash separates; later ones belong to the identifiers, so "1.0.0-rc-1" has the
  // single identifier "rc-1".
  if (auto dash = rest.find('-'); dash != std::string_view::npos) {
    const auto pre = rest.substr(dash + 1);
    for (auto id : split(pre, '.')) {
      if (!identifier_chars(id)) return fail(fmt::format("invalid version {:?}: bad pre-release", text));
      // A lone "0" and mixed identifiers such as "0a" pass.
      if (all_digits(id) && id.size() > 1 && id[0] == '0')
        return fail(fmt::format("invalid version {:?}: the pre-release has a leading zero", text));
      v.pre_release.emplace_back(id);
    }
    rest = rest.substr(0, dash);
  }
  const auto parts = split(rest, '.');
  if (parts.size() != 3)
    return fail(fmt::format("invalid version {:?}: expected major.minor.patch", text));
  auto major = numeric_part(parts[0], text, "major version");
  if (!major) return fail(major.error());
  auto minor = numeric_part(parts[1], text, "minor version");
  if (!minor) return fail(minor.error());
  auto patch = numeric_part(parts[2], text, "patch version");
  if (!patch) return fail(patch.error());
  v.major = major.value();
  v.minor = minor.value();
  v.patch = patch.value();
  return v;
}

std::strong_ordering Version::operator<=>(const Version& o) const {
  if (auto c = major <=> o.major; c != 0) return c;
  if (auto c = minor <=> o.minor; c != 0) return c;
  if (auto c = patch <=> o.patch; c != 0) return c;
  if (pre_release.empty() || o.pre_release.empty()) {
    if (pre_release.empty() && o.pre_release.empty()) return std::strong_ordering::equal;
    return pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  const std::size_t n = std::min(pre_release.size(), o.pre_release.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto& a = pre_release[i];
    const auto& b = o.pre_release[i];
    const bool an = all_digits(a), bn = all_digits(b);
    // Numeric identifiers stay text, so their length is not bound by 64 bits. "9" sorts below "10"
    // by size, and "19" below "21" by characters.
    if (an && bn) {
      // No leading zeros, so a longer number is a larger one.
      if (auto c = a.size() <=> b.size(); c != 0) return c;
      if (auto c = a.compare(b) <=> 0; c != 0) return c;
    } else if (an != bn) {
      return an ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = a.compare(b) <=> 0; c != 0) {
      return c;
    }
  }
  // Reached when all shared identifiers are equal: "rc" sorts before "rc.1".
  return pre_release.size() <=> o.pre_release.size();
}

// The leading "v" is not stored, so "v1.2.3-rc.1+b5" prints as "1.2.3-rc.1+b5".
std::string Version::to_string() const {
  std::string out = fmt::format("{}.{}.{}", major, minor, patch);
  for (std::size_t i = 0; i < pre_release.size(); ++i) out += (i == 0 ? "-" : ".") + pre_release[i];
  if (!build.empty()) out += "+" + build;
  return out;
}

}  // namespace vellanes::shell::updater
