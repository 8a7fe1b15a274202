#pragma once
// Text from outside (files, command lines, the operating system) is not
// always valid UTF-8; JSON texts must be. Invalid sequences become U+FFFD.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace vellanes {

// The length of the valid UTF-8 sequence that starts at `i`; 0 when the
// byte there starts none.
inline std::size_t utf8_sequence_at(std::string_view in, std::size_t i) {
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  const std::size_t n = in.size();
  const unsigned char c = s[i];
  if (c < 0x80) return 1;
  std::size_t len = 0;
  unsigned cp = 0;
  if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
  else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
  if (len == 0 || i + len > n) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((s[i + k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[i + k] & 0x3F);
  }
  if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
    return 0;
  return len;
}

// The offset of the first byte that is not part of a valid UTF-8 sequence;
// none when the whole text is valid.
inline std::optional<std::size_t> first_invalid_utf8(std::string_view in) {
  const std::size_t n = in.size();
  for (std::size_t i = 0; i < n;) {
    // Runs of ASCII, eight bytes at a time (a document is mostly that).
    std::uint64_t word;
    while (i + sizeof word <= n) {
      std::memcpy(&word, in.data() + i, sizeof word);
      if (word & 0x8080808080808080ULL) break;
      i += sizeof word;
    }
    if (i == n) break;
    const std::size_t len = utf8_sequence_at(in, i);
    if (len == 0) return i;
    i += len;
  }
  return std::nullopt;
}

inline std::string valid_utf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    const std::size_t len = utf8_sequence_at(in, i);
    if (len == 0) {
      out.append("\xEF\xBF\xBD");
      ++i;
    } else {
      out.append(in.substr(i, len));
      i += len;
    }
  }
  return out;
}

}  // namespace vellanes
