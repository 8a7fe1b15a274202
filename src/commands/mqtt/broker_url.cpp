/*
 * Splits a broker address into scheme, host and port by the rules browsers use for URLs, and works
 * out from these what a connection needs. parse_broker_url cleans the text, reads the scheme and
 * cuts out the host, which parse_host checks and brings into one form with the IPv4 and IPv6
 * helpers. Those helpers report failure as nullopt, and parse_host picks the message. User name,
 * password, path and query are skipped and not stored. The last three functions work on the parsed
 * result and count on its lower-case scheme.
 */
#include "commands/mqtt/broker_url.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include <fmt/format.h>

namespace vellanes::commands::mqtt {
namespace {

constexpr const char* kEmptyHost = "empty host";
constexpr const char* kInvalidIdn = "invalid international domain name";
constexpr const char* kInvalidPort = "invalid port number";
constexpr const char* kInvalidIpv4 = "invalid IPv4 address";
constexpr const char* kInvalidIpv6 = "invalid IPv6 address";
constexpr const char* kInvalidDomainChar = "invalid domain character";
constexpr const char* kRelative = "relative URL without a base";
constexpr const char* kTooLong = "URLs more than 4 GB are not supported";

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Only for characters that passed is_hex; anything else falls through to the last line and gives a
// meaningless number.
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// For these schemes the backslash counts as a slash, a host is required (except for "file") and
// its name is decoded and lower-cased. Other schemes, mqtt among them, keep their host as written.
bool is_special(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp" ||
         scheme == "file";
}

bool forbidden_host(unsigned char c) {
  switch (c) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<':
    case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// A percent sign is refused because it is checked after decoding: one still there was either
// malformed or itself encoded.
bool forbidden_domain(unsigned char c) { return forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F; }

// One pass only: "%2541" becomes "%41" and not "A". A percent sign without two hex digits after it
// stays as it is.
std::string percent_decode(std::string_view in) {
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size() && is_hex(in[i + 1]) && is_hex(in[i + 2])) {
      out += static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2]));
      i += 2;
    } else {
      out += in[i];
    }
  }
  return out;
}

// ---- IPv6 -----------------------------------------------------------------

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view in) {
  // Starts as zeros, so groups covered by "::" need no writing.
  std::array<std::uint16_t, 8> address{};
  int group = 0;
  // The index of the group after "::", or -1 as long as none was seen.
  int compress = -1;
  std::size_t p = 0;
  // Returns an int so that the end, -1, differs from every byte value, and reading past the end
  // needs no check of its own.
  auto at = [&](std::size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : -1; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    ++group;
    compress = group;
  }
  while (at(p) != -1) {
    if (group == 8) return std::nullopt;
    if (at(p) == ':') {
      // A second "::" would leave open how many zeros each one stands for.
      if (compress != -1) return std::nullopt;
      ++p;
      ++group;
      compress = group;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    // Stops after four digits; a fifth is then neither a colon nor the end and is refused below.
    while (length < 4 && at(p) != -1 && is_hex(static_cast<char>(at(p)))) {
      value = value * 16 + static_cast<unsigned>(hex_value(static_cast<char>(at(p))));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // These digits were read as hex but belong to a decimal IPv4 part, so they are read again
      // from the start.
      p -= static_cast<std::size_t>(length);
      // The IPv4 tail fills two groups, so at most six may come before it.
      if (group > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_part = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) ++p;
          else return std::nullopt;
        }
        if (at(p) == -1 || !is_digit(static_cast<char>(at(p)))) return std::nullopt;
        while (at(p) != -1 && is_digit(static_cast<char>(at(p)))) {
          int number = at(p) - '0';
          // A 0 followed by another digit is refused, so "01" cannot be taken for octal.
          if (ipv4_part == -1) ipv4_part = number;
          else if (ipv4_part == 0) return std::nullopt;
          else ipv4_part = ipv4_part * 10 + number;
          if (ipv4_part > 255) return std::nullopt;
          ++p;
        }
        // Two parts share a group: 192.168 becomes 192 * 256 + 168 = 0xc0a8. The group moves on
        // after the second and the fourth part.
        address[group] = static_cast<std::uint16_t>(address[group] * 0x100 + ipv4_part);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++group;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    } else if (at(p) == ':') {
      ++p;
      // An address must not end in a single colon. In "1::" the second colon follows, and the next
      // round treats it as the compression.
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[group] = static_cast<std::uint16_t>(value);
    ++group;
  }
  if (compress != -1) {
    // Moves the groups read after "::" to the end. For "1::2", compress is 2 and group is 3, so
    // one swap puts the 2 from index 2 at index 7, with zeros between.
    int swaps = group - compress;
    group = 7;
    while (group != 0 && swaps > 0) {
      std::swap(address[group], address[compress + swaps - 1]);
      --group;
      --swaps;
    }
  } else if (group != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialise_ipv6(const std::array<std::uint16_t, 8>& a) {
  // The first longest run of two or more zero groups is compressed.
  int best_start = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    if (a[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && a[j] == 0) ++j;
    // Strictly longer, so the first of two equal runs wins; as best_len starts at 1, a single zero
    // group is written out.
    if (j - i > best_len) {
      best_start = i;
      best_len = j - i;
    }
    i = j;
  }
  std::string out;
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && a[i] == 0) continue;
    ignore0 = false;
    if (i == best_start) {
      // Elsewhere the group before has already written one colon, so one more completes the pair:
      // 1, six zeros and 2 give "1:", ":" and "2".
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    out += fmt::format("{:x}", a[i]);
    if (i != 7) out += ':';
  }
  return out;
}

// ---- IPv4 -----------------------------------------------------------------

std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  // The prefix picks the base: "10" is ten, "010" is eight and "0x10" is sixteen. A lone "0" is
  // too short for a prefix and stays decimal.
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    radix = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    radix = 8;
    s.remove_prefix(1);
  }
  // Only "0x" gets here with nothing left, and it counts as zero.
  if (s.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : s) {
    int digit;
    if (radix == 16 && is_hex(c)) digit = hex_value(c);
    else if (radix == 10 && is_digit(c)) digit = c - '0';
    else if (radix == 8 && c >= '0' && c <= '7') digit = c - '0';
    else return std::nullopt;
    // Anything past 2^32 fails later anyway; keep the value from overflowing.
    if (value > (std::uint64_t{1} << 40)) value = std::uint64_t{1} << 40;
    else value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
  }
  return value;
}

// Gives at least one part even for an empty text, so callers may use back() without a check.
// "1.2." gives "1", "2" and an empty part. The parts are views into the input.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto dot = s.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

// Decides whether a name has to be an IPv4 address. Digits are enough: "a.09" counts although 09
// is not valid octal, and parse_ipv4 then refuses it instead of letting it pass as a name.
bool ends_in_number(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty()) {
    bool digits = true;
    for (char c : last) digits = digits && is_digit(c);
    if (digits) return true;
  }
  return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') && parse_ipv4_number(last);
}

std::optional<std::string> parse_ipv4(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  // The last part fills all bytes the others leave. "127.1" has two parts, so the limit is 2^24,
  // and 127 << 24 plus 1 gives 127.0.0.1. With one to four parts the shift stays between 8 and 32
  // bits.
  std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return fmt::format("{}.{}.{}.{}", (ipv4 >> 24) & 0xFF, (ipv4 >> 16) & 0xFF, (ipv4 >> 8) & 0xFF, ipv4 & 0xFF);
}

// ---- host -----------------------------------------------------------------

Result<std::string> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    // Also catches a lone "[", whose last character is the opening bracket itself, so the size
    // minus 2 below cannot wrap.
    if (input.back() != ']') return fail(kInvalidIpv6);
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return fail(kInvalidIpv6);
    return "[" + serialise_ipv6(*address) + "]";
  }
  if (!special) {
    // An opaque host: kept as written, C0 controls and non-ASCII bytes
    // percent-encoded.
    std::string out;
    for (char ch : input) {
      auto c = static_cast<unsigned char>(ch);
      // The percent sign is let through, since escapes in such a host are kept and not decoded.
      if (c != '%' && forbidden_host(c)) return fail(kInvalidDomainChar);
      if (c < 0x20 || c > 0x7E) out += fmt::format("%{:02X}", c);
      else out += ch;
    }
    return out;
  }
  // Decoded before the checks, so that an escaped separator is seen: "a%2Fb" becomes "a/b" and is
  // refused.
  std::string domain = percent_decode(input);
  for (char& ch : domain) {
    // Internationalised names need the IDNA mapping, which brokers'
    // addresses do not use; they are refused rather than mangled.
    if (static_cast<unsigned char>(ch) >= 0x80) return fail(kInvalidIdn);
    ch = lower(ch);
  }
  if (domain.empty()) return fail(kEmptyHost);
  for (char ch : domain)
    if (forbidden_domain(static_cast<unsigned char>(ch))) return fail(kInvalidDomainChar);
  if (ends_in_number(domain)) {
    auto ipv4 = parse_ipv4(domain);
    if (!ipv4) return fail(kInvalidIpv4);
    return *ipv4;
  }
  return domain;
}

bool is_slash(char c, bool special) { return c == '/' || (special && c == '\\'); }

}  // namespace

Result<BrokerUrl> parse_broker_url(std::string_view raw) {
  // Spaces and control characters go at both ends; inside, only tabs and line breaks are dropped,
  // and a space stays for the host check to refuse.
  std::size_t begin = 0, end = raw.size();
  while (begin < end && static_cast<unsigned char>(raw[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(raw[end - 1]) <= 0x20) --end;
  std::string s;
  s.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i)
    if (raw[i] != '\t' && raw[i] != '\n' && raw[i] != '\r') s += raw[i];
  if (s.size() > std::numeric_limits<std::uint32_t>::max()) return fail(kTooLong);

  if (s.empty() || !is_alpha(s[0])) return fail(kRelative);
  std::size_t colon = 1;
  while (colon < s.size() && (is_alpha(s[colon]) || is_digit(s[colon]) || s[colon] == '+' || s[colon] == '-' ||
                              s[colon] == '.'))
    ++colon;
  if (colon >= s.size() || s[colon] != ':') return fail(kRelative);

  BrokerUrl url;
  for (std::size_t i = 0; i < colon; ++i) url.scheme += lower(s[i]);
  // A view into `s`; what goes into the result is copied, so nothing outlives the local text.
  std::string_view rest = std::string_view(s).substr(colon + 1);
  const bool special = is_special(url.scheme);

  if (url.scheme == "file") {
    if (rest.size() >= 2 && is_slash(rest[0], true) && is_slash(rest[1], true)) {
      rest.remove_prefix(2);
      std::size_t stop = 0;
      while (stop < rest.size() && !is_slash(rest[stop], true) && rest[stop] != '?' && rest[stop] != '#') ++stop;
      std::string_view host = rest.substr(0, stop);
      bool drive = host.size() == 2 && is_alpha(host[0]) && (host[1] == ':' || host[1] == '|');
      if (!host.empty() && !drive) {
        auto parsed = parse_host(host, true);
        if (!parsed) return fail(parsed.error());
        if (parsed.value() != "localhost") url.host = parsed.value();
      }
    }
    return url;
  }

  // Special schemes take any number of slashes, even none, so "ws:host" has a host; the others
  // need exactly the two.
  if (special) {
    while (!rest.empty() && is_slash(rest[0], true)) rest.remove_prefix(1);
  } else if (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/') {
    rest.remove_prefix(2);
  } else {
    return url;  // a path only: no host
  }

  std::size_t stop = 0;
  while (stop < rest.size() && !is_slash(rest[stop], special) && rest[stop] != '?' && rest[stop] != '#') ++stop;
  std::string_view authority = rest.substr(0, stop);
  // The last '@' counts, so a password may contain one.
  auto at = authority.rfind('@');
  std::string_view host_port = at == std::string_view::npos ? authority : authority.substr(at + 1);
  if (at != std::string_view::npos && host_port.empty()) return fail(kEmptyHost);

  std::size_t split = std::string_view::npos;
  // Colons inside brackets belong to an IPv6 address: "[::1]:1883" splits at the one after the
  // bracket.
  bool in_brackets = false;
  for (std::size_t i = 0; i < host_port.size(); ++i) {
    if (host_port[i] == '[') in_brackets = true;
    else if (host_port[i] == ']') in_brackets = false;
    else if (host_port[i] == ':' && !in_brackets) {
      split = i;
      break;
    }
  }
  std::string_view host = host_port.substr(0, split);
  std::string_view port = split == std::string_view::npos ? std::string_view{} : host_port.substr(split + 1);
  if (host.empty()) {
    if (special || split != std::string_view::npos) return fail(kEmptyHost);
    return url;  // "scheme://" with nothing after it: no host to use
  }
  auto parsed = parse_host(host, special);
  if (!parsed) return fail(parsed.error());
  url.host = parsed.value();

  // "host:" with nothing after the colon is the same as no port.
  if (!port.empty()) {
    std::uint32_t value = 0;
    for (char c : port) {
      if (!is_digit(c)) return fail(kInvalidPort);
      value = value * 10 + static_cast<std::uint32_t>(c - '0');
      // Checked after each digit, so the value stays below 655360 and a long row of digits cannot
      // overflow it.
      if (value > 65535) return fail(kInvalidPort);
    }
    if (default_port(url.scheme) != std::optional<std::uint16_t>(static_cast<std::uint16_t>(value)))
      url.port = static_cast<std::uint16_t>(value);
  }
  return url;
}

bool uses_tls(const BrokerUrl& url) { return url.scheme == "mqtts" || url.scheme == "ssl" || url.scheme == "tls"; }

// A port in the address wins; otherwise the scheme chooses between the usual MQTT ports with and
// without TLS.
std::uint16_t broker_port(const BrokerUrl& url) {
  if (url.port) return *url.port;
  return uses_tls(url) ? 8883 : 1883;
}

// The brackets belong to the URL form only, and name lookup expects the bare address: "[::1]"
// gives "::1". Without a host the result is empty.
std::string connect_host(const BrokerUrl& url) {
  if (!url.host) return {};
  const std::string& host = *url.host;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

}  // namespace vellanes::commands::mqtt
