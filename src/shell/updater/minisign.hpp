#pragma once
// minisign signatures on libsodium (Ed25519). A package checks out when the
// signature's key id is the public key's, the signature verifies over the
// package ("Ed") or over its BLAKE2b-512 hash ("ED"), and the global
// signature verifies over the signature followed by the trusted comment.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "types/result.hpp"

namespace vellanes::shell::updater::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": the package's BLAKE2b-512 hash is signed
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// The two-line public-key text ("untrusted comment: ...", then the key).
Result<PublicKey> parse_public_key(std::string_view text);
// Base64 of that text, as the compiled configuration holds it.
Result<PublicKey> decode_public_key(std::string_view base64);
// The four-line .minisig text.
Result<Signature> parse_signature(std::string_view text);
// Base64 of that text, as a manifest holds it.
Result<Signature> decode_signature(std::string_view base64);

Status verify(const PublicKey& key, const Signature& signature, std::span<const std::uint8_t> data);
// Decodes key and signature, then verifies.
Status verify(std::string_view pubkey_base64, std::string_view signature_base64, std::span<const std::uint8_t> data);

// Verifies a package while it arrives: for a prehashed signature every chunk
// goes into the hash as it comes and `finish_hashed` checks it; a legacy one
// is checked over the whole package by `finish`.
class StreamVerifier {
 public:
  static Result<StreamVerifier> create(std::string_view pubkey_base64, std::string_view signature_base64);
  StreamVerifier(StreamVerifier&&) noexcept;
  StreamVerifier& operator=(StreamVerifier&&) noexcept;
  ~StreamVerifier();
  void update(std::span<const std::uint8_t> chunk);
  // A legacy signature: only the whole package can be checked.
  bool wants_whole_package() const { return !hash_; }
  Status finish(std::span<const std::uint8_t> package);
  // The hash has seen every byte of a package of `size` bytes.
  Status finish_hashed(std::uint64_t size);

 private:
  StreamVerifier(PublicKey key, Signature signature);
  struct Hash;
  PublicKey key_;
  Signature signature_;
  std::unique_ptr<Hash> hash_;
  std::uint64_t hashed_ = 0;
};

// Standard Base64 with padding; fails on anything else, blanks included.
Result<std::string> base64_decode(std::string_view text);
std::string base64_encode(std::span<const std::uint8_t> data);
std::string key_id_hex(const KeyId& id);  // upper-case, as minisign prints it

}  // namespace vellanes::shell::updater::minisign
