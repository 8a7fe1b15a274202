/*
 * Turns minisign key and signature texts into fixed-size arrays and checks packages against them
 * with libsodium. The decode functions strip an outer Base64 layer and pass the text to the
 * parsers, which check line counts, prefixes, lengths and algorithm letters before copying bytes
 * out. Verification compares key ids, then the package signature, then the global one, and stops
 * at the first failure. StreamVerifier ends in the same checks but hashes a prehashed package
 * chunk by chunk, so its updates must come before the finishing call, which uses up the hash.
 */
#include "shell/updater/minisign.hpp"

#include <sodium.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace vellanes::shell::updater::minisign {
namespace {

// The blank after the colon belongs to both prefixes: a line that ends at the colon is refused,
// and cutting off kTrusted.size() characters leaves the comment without a leading blank.
constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// Safe to call from several threads and any number of times. sodium_init returns 1 when the
// library is already set up, so only a negative result counts as failure.
void ensure_sodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0) std::abort();
  });
}

// Splits at "\n", dropping one "\r" before it; a final line break ends the last line.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into `text`, which must outlive them. "a\n\nb\r\n" gives "a", "" and "b"; an
  // empty text gives no lines.
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    // Without this break, npos + 1 would wrap to 0 and the loop would start over from the
    // beginning.
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

Result<std::vector<std::uint8_t>> decode_bytes(std::string_view text) {
  ensure_sodium();
  // Four characters carry at most three bytes; the extra 3 covers what the integer division drops.
  // 56 characters give room for 45 bytes, enough for a 42-byte key.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // The null ignore list means blanks and line breaks are not skipped. Because an end pointer is
  // passed, libsodium can report success after stopping early, so `end` must also be compared with
  // the end of the text.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return fail("invalid Base64");
  out.resize(len);
  return out;
}

}  // namespace

Result<std::string> base64_decode(std::string_view text) {
  auto bytes = decode_bytes(text);
  if (!bytes) return fail(bytes.error());
  return std::string(bytes.value().begin(), bytes.value().end());
}

std::string base64_encode(std::span<const std::uint8_t> data) {
  ensure_sodium();
  // The encoded length counts the terminating NUL: 3 bytes need 5 characters here, and the resize
  // to strlen below leaves 4.
  std::string out(sodium_base64_ENCODED_LEN(data.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data.data(), data.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::string key_id_hex(const KeyId& id) {
  // minisign prints the key id as a little-endian 64-bit number.
  std::string out;
  // Starts at the last byte, so an id stored as 01 02 ... 08 prints as 0807060504030201. The index
  // is signed so that the loop can end below 0.
  for (int i = 7; i >= 0; --i) out += fmt::format("{:02X}", id[static_cast<std::size_t>(i)]);
  return out;
}

Result<PublicKey> parse_public_key(std::string_view text) {
  const auto lines = lines_of(text);
  // A missing final line break is accepted, but an additional blank line counts as a third line
  // and is refused.
  if (lines.size() != 2) return fail(fmt::format("the public key must have two lines, it has {}", lines.size()));
  if (!lines[0].starts_with(kUntrusted)) return fail("the public key's first line is not an untrusted comment");
  auto bytes = decode_bytes(lines[1]);
  if (!bytes) return fail("the public key is not valid Base64");
  const auto& b = bytes.value();
  // 42 is 2 algorithm bytes, 8 of key id and 32 of key, hence the offsets 2 and 10 below. The
  // exact size check makes the indexing and copying stay in range.
  if (b.size() != 42) return fail(fmt::format("the public key has {} bytes instead of 42", b.size()));
  if (b[0] != 'E' || b[1] != 'd') return fail("the public key's algorithm is not Ed25519");
  PublicKey key;
  std::copy_n(b.begin() + 2, 8, key.key_id.begin());
  std::copy_n(b.begin() + 10, 32, key.key.begin());
  return key;
}

Result<PublicKey> decode_public_key(std::string_view base64) {
  auto text = base64_decode(base64);
  if (!text) return fail("the public key is not valid Base64");
  return parse_public_key(text.value());
}

Result<Signature> parse_signature(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.size() != 4) return fail(fmt::format("the signature must have four lines, it has {}", lines.size()));
  if (!lines[0].starts_with(kUntrusted)) return fail("the signature's first line is not an untrusted comment");
  auto sig = decode_bytes(lines[1]);
  if (!sig) return fail("the signature is not valid Base64");
  const auto& s = sig.value();
  // 74 is 2 algorithm bytes, 8 of key id and 64 of signature.
  if (s.size() != 74) return fail(fmt::format("the signature has {} bytes instead of 74", s.size()));
  Signature out;
  // The case of the second letter decides what `verify` hands to the signature check: the package
  // itself or its hash.
  if (s[0] == 'E' && s[1] == 'd')
    out.prehashed = false;
  else if (s[0] == 'E' && s[1] == 'D')
    out.prehashed = true;
  else
    return fail("the signature's algorithm is not supported");
  std::copy_n(s.begin() + 2, 8, out.key_id.begin());
  std::copy_n(s.begin() + 10, 64, out.signature.begin());
  if (!lines[2].starts_with(kTrusted)) return fail("the signature's third line is not a trusted comment");
  // Copied, because the lines view a text that `decode_signature` drops on return. The global
  // signature covers these exact bytes, so nothing may be trimmed or normalised here.
  out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = decode_bytes(lines[3]);
  if (!global) return fail("the global signature is not valid Base64");
  if (global.value().size() != 64)
    return fail(fmt::format("the global signature has {} bytes instead of 64", global.value().size()));
  std::copy_n(global.value().begin(), 64, out.global_signature.begin());
  return out;
}

Result<Signature> decode_signature(std::string_view base64) {
  auto text = base64_decode(base64);
  if (!text) return fail("the signature is not valid Base64");
  return parse_signature(text.value());
}

namespace {

// Gives a wrong key a clear message before any signature is checked. Equal ids prove nothing by
// themselves; `check_signatures` still decides.
Status check_key_id(const PublicKey& key, const Signature& sig) {
  if (key.key_id != sig.key_id)
    return fail(fmt::format("the package was signed with key {}, not with the trusted key {}", key_id_hex(sig.key_id),
                            key_id_hex(key.key_id)));
  return success();
}

// The signature over the package (or its hash), then the global one.
Status check_signatures(const PublicKey& key, const Signature& sig, std::span<const std::uint8_t> signed_bytes) {
  if (crypto_sign_verify_detached(sig.signature.data(), signed_bytes.data(), signed_bytes.size(), key.key.data()) != 0)
    return fail("the signature does not match the package");
  // The message is the 64 raw signature bytes directly followed by the comment, without its prefix
  // or a separator. This ties the comment to this one signature.
  std::vector<std::uint8_t> global_message(sig.signature.begin(), sig.signature.end());
  global_message.insert(global_message.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_signature.data(), global_message.data(), global_message.size(),
                                  key.key.data()) != 0)
    return fail("the trusted comment's signature does not match");
  return success();
}

}  // namespace

Status verify(const PublicKey& key, const Signature& sig, std::span<const std::uint8_t> data) {
  ensure_sodium();
  if (auto ok = check_key_id(key, sig); !ok) return ok;
  if (!sig.prehashed) return check_signatures(key, sig, data);
  // BLAKE2b mixes the output length into the hash, so a shorter digest is not a prefix of a longer
  // one. The streaming code must use the same length.
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
  return check_signatures(key, sig, hash);
}

struct StreamVerifier::Hash {
  crypto_generichash_state state;
};

StreamVerifier::StreamVerifier(PublicKey key, Signature signature)
    : key_(key), signature_(std::move(signature)) {
  // A null hash_ marks a legacy signature; `update`, `finish` and `wants_whole_package` all go by
  // it.
  if (signature_.prehashed) {
    hash_ = std::make_unique<Hash>();
    crypto_generichash_init(&hash_->state, nullptr, 0, crypto_generichash_BYTES_MAX);
  }
}
// Defaulted here rather than in the header because unique_ptr needs the complete Hash type to
// destroy it.
StreamVerifier::StreamVerifier(StreamVerifier&&) noexcept = default;
StreamVerifier& StreamVerifier::operator=(StreamVerifier&&) noexcept = default;
StreamVerifier::~StreamVerifier() = default;

Result<StreamVerifier> StreamVerifier::create(std::string_view pubkey_base64, std::string_view signature_base64) {
  // Must come before the constructor, which may already start a hash. A key id mismatch is not
  // reported here but by the finishing call.
  ensure_sodium();
  auto key = decode_public_key(pubkey_base64);
  if (!key) return fail(key.error());
  auto sig = decode_signature(signature_base64);
  if (!sig) return fail(sig.error());
  return StreamVerifier(key.value(), std::move(sig).value());
}

void StreamVerifier::update(std::span<const std::uint8_t> chunk) {
  if (!hash_) return;
  crypto_generichash_update(&hash_->state, chunk.data(), chunk.size());
  hashed_ += chunk.size();
}

// Legacy signatures are checked over `package`. For prehashed ones only the lengths are compared:
// if 4 of 31 bytes were fed, the package is hashed afresh, while equal lengths make the verdict
// one about the bytes given to `update`.
Status StreamVerifier::finish(std::span<const std::uint8_t> package) {
  if (auto ok = check_key_id(key_, signature_); !ok) return ok;
  if (!hash_) return check_signatures(key_, signature_, package);
  // The hash must have seen exactly the package, nothing more or less.
  if (hashed_ != package.size()) return verify(key_, signature_, package);
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash_final(&hash_->state, hash.data(), hash.size());
  // A finalised state cannot take more data; with hash_ gone, later updates do nothing.
  hash_.reset();
  return check_signatures(key_, signature_, hash);
}

Status StreamVerifier::finish_hashed(std::uint64_t size) {
  if (auto ok = check_key_id(key_, signature_); !ok) return ok;
  if (!hash_) return fail("a legacy signature is checked over the whole package");
  // There is no package here to hash again, so unlike in `finish` a differing count is an error.
  if (hashed_ != size) return fail("the package's hash did not see the whole package");
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash_final(&hash_->state, hash.data(), hash.size());
  hash_.reset();
  return check_signatures(key_, signature_, hash);
}

Status verify(std::string_view pubkey_base64, std::string_view signature_base64, std::span<const std::uint8_t> data) {
  auto key = decode_public_key(pubkey_base64);
  if (!key) return fail(key.error());
  auto sig = decode_signature(signature_base64);
  if (!sig) return fail(sig.error());
  return verify(key.value(), sig.value(), data);
}

}  // namespace vellanes::shell::updater::minisign
