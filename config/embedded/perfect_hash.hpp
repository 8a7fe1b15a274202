#pragma once
// The hashing shared by the embedded-file lookup and the build-time generator
// that chooses the map's key and displacements: SipHash-1-3 with a 128-bit
// result, split into a bucket selector and two slot functions.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vellanes::config::phf {

struct Hash128 {
  std::uint64_t low = 0;   // the first output word
  std::uint64_t high = 0;  // the second output word
};

namespace detail {

constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  std::uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
};

inline std::uint64_t load_le64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace detail

// SipHash-1-3, 128-bit output, over exactly the given bytes.
inline Hash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
  detail::SipState s{0x736f6d6570736575ULL ^ k0, 0x646f72616e646f6dULL ^ k1, 0x6c7967656e657261ULL ^ k0,
                     0x7465646279746573ULL ^ k1};
  s.v1 ^= 0xee;

  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t len = bytes.size();
  const std::size_t whole = len - (len % 8);
  for (std::size_t i = 0; i < whole; i += 8) {
    const std::uint64_t m = detail::load_le64(data + i);
    s.v3 ^= m;
    s.round();
    s.v0 ^= m;
  }
  std::uint64_t b = static_cast<std::uint64_t>(len & 0xff) << 56;
  for (std::size_t i = 0; i < len % 8; ++i) b |= static_cast<std::uint64_t>(data[whole + i]) << (8 * i);
  s.v3 ^= b;
  s.round();
  s.v0 ^= b;

  s.v2 ^= 0xee;
  s.round();
  s.round();
  s.round();
  Hash128 out;
  out.low = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  s.v1 ^= 0xdd;
  s.round();
  s.round();
  s.round();
  out.high = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  return out;
}

struct PathHashes {
  std::uint32_t g = 0;   // selects the displacement pair
  std::uint32_t f1 = 0;  // multiplied by the first displacement
  std::uint32_t f2 = 0;  // added to the second displacement
};

inline PathHashes hash_path(std::uint64_t key, std::string_view path) {
  const Hash128 h = siphash13_128(0, key, path);
  return PathHashes{static_cast<std::uint32_t>(h.low >> 32), static_cast<std::uint32_t>(h.low),
                    static_cast<std::uint32_t>(h.high)};
}

// Wrapping 32-bit arithmetic; the caller reduces it modulo the entry count.
constexpr std::uint32_t displace(std::uint32_t f1, std::uint32_t f2, std::uint32_t d1, std::uint32_t d2) {
  return d2 + f1 * d1 + f2;
}

}  // namespace vellanes::config::phf
