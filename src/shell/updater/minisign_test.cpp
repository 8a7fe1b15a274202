/*
 * Checks minisign verification with keys generated at run time, from accepted signatures through
 * refusals to streaming. The tests sign with TestKey, edit the resulting text where needed, wrap
 * it in Base64 again and pass it to the public functions. They share only the constant package,
 * which is copied before it is altered. One test trades files with the minisign command in both
 * directions and is skipped when that command does not run.
 */
#include <gtest/gtest.h>

#include <functional>

#include "shell/updater/minisign.hpp"
#include "shell/updater/testing/support.hpp"

namespace vellanes::shell::updater {
namespace {

using testing::base64;
using testing::bytes_of;
using testing::TestKey;

// 31 bytes long, which the streaming test feeds as four chunks of 7 and one of 3.
const std::vector<std::uint8_t> kPackage = bytes_of("#!/bin/sh\necho the new version\n");

TEST(UpdaterMinisign, AcceptsPrehashedAndLegacySignatures) {
  const auto key = TestKey::generate();
  for (bool legacy : {false, true}) {
    // The same call serves both forms, since the algorithm letters inside the signature tell the
    // verifier which one it has.
    auto checked = minisign::verify(key.public_key_base64(), key.sign_base64(kPackage, legacy), kPackage);
    EXPECT_TRUE(checked.ok()) << (legacy ? "legacy: " : "prehashed: ") << (checked.ok() ? "" : checked.error());
  }
  // An empty package signs and verifies like any other.
  EXPECT_TRUE(minisign::verify(key.public_key_base64(), key.sign_base64({}), {}).ok());
}

// Replaces one line of a text (lines counted from 0).
std::string with_line(const std::string& text, std::size_t index, const std::function<std::string(std::string)>& edit) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    // Each line, the last one included, must end in a line break, as TestKey's texts do; the
    // search for the next line relies on it. `index` must name an existing line.
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  lines[index] = edit(lines[index]);
  std::string out;
  for (auto& l : lines) out += l + "\n";
  return out;
}

// Flips one bit of the decoded bytes of a Base64 line.
std::string flip(const std::string& line, std::size_t byte) {
  auto raw = minisign::base64_decode(line).value();
  // The length stays the same, so size checks still pass and the check under test is reached. At
  // byte 1 this turns 'D' (0x44) into 'E' (0x45) and 'd' (0x64) into 'e' (0x65).
  raw[byte] = static_cast<char>(raw[byte] ^ 0x01);
  return base64(raw);
}

// Each case spoils one input and expects a piece of the matching message, so a refusal by a
// different check does not count as a pass.
TEST(UpdaterMinisign, RefusesEveryTamperingWithItsOwnReason) {
  const auto key = TestKey::generate();
  const auto other = TestKey::generate();
  const std::string good = key.sign(kPackage);
  struct Case {
    const char* name;
    std::string pubkey_b64;
    std::string signature_b64;
    std::vector<std::uint8_t> package;
    // A substring of the expected error, since some messages also carry sizes or key ids.
    const char* reason;
  };
  auto tampered = kPackage;
  // Turns the 'b' of "/bin" into 'B', leaving the length unchanged.
  tampered[3] ^= 0x20;
  auto longer = kPackage;
  longer.push_back('\n');
  // Offsets given to `flip` count decoded bytes. In the 74-byte signature line, byte 1 is the
  // algorithm letter, 2 to 9 are the key id and 10 to 73 the signature, so byte 30 spoils only the
  // signature. The global line has no header, so its byte 10 is already signature. "AAAA" is valid
  // Base64 for three bytes and therefore fails on length, while "@@@@" fails on decoding.
  const std::vector<Case> cases = {
      {"tampered package byte", key.public_key_base64(), base64(good), tampered, "does not match the package"},
      {"package with a byte more", key.public_key_base64(), base64(good), longer, "does not match the package"},
      {"legacy over tampered package", key.public_key_base64(), key.sign_base64(kPackage, true), tampered,
       "does not match the package"},
      {"tampered trusted comment", key.public_key_base64(),
       base64(with_line(good, 2, [](std::string l) { return l + " file:other"; })), kPackage,
       "trusted comment's signature"},
      {"tampered global signature", key.public_key_base64(),
       base64(with_line(good, 3, [](std::string l) { return flip(l, 10); })), kPackage, "trusted comment's signature"},
      {"tampered signature bytes", key.public_key_base64(),
       base64(with_line(good, 1, [](std::string l) { return flip(l, 30); })), kPackage, "does not match the package"},
      {"prehashed mark turned legacy", key.public_key_base64(),
       base64(with_line(good, 1, [](std::string l) { return flip(l, 1) /* 'D' -> 'E' */; })), kPackage,
       "algorithm is not supported"},
      {"signed by another key", key.public_key_base64(), other.sign_base64(kPackage), kPackage, "signed with key"},
      {"verified with another trusted key", other.public_key_base64(),
       base64(with_line(good, 1, [](std::string l) { return l; })), kPackage, "signed with key"},
      {"signature not Base64", key.public_key_base64(), "not*base64!", kPackage, "signature is not valid Base64"},
      {"signature Base64 with blanks", key.public_key_base64(), base64(good).insert(8, " "), kPackage,
       "signature is not valid Base64"},
      {"missing signature", key.public_key_base64(), "", kPackage, "four lines"},
      {"signature of two lines", key.public_key_base64(), base64("untrusted comment: x\nRUQ=\n"), kPackage,
       "four lines"},
      {"signature line too short", key.public_key_base64(),
       base64(with_line(good, 1, [](std::string) { return base64("EDshort"); })), kPackage, "bytes instead of 74"},
      {"signature line not Base64", key.public_key_base64(),
       base64(with_line(good, 1, [](std::string) { return std::string("@@@@"); })), kPackage,
       "signature is not valid Base64"},
      {"no trusted comment", key.public_key_base64(),
       base64(with_line(good, 2, [](std::string l) { return "comment: " + l; })), kPackage, "trusted comment"},
      {"global signature garbage", key.public_key_base64(),
       base64(with_line(good, 3, [](std::string) { return std::string("AAAA"); })), kPackage, "global signature"},
      {"public key not Base64", "%%%", base64(good), kPackage, "public key is not valid Base64"},
      {"public key of one line", base64("RWQ="), base64(good), kPackage, "two lines"},
      {"public key too short", base64("untrusted comment: k\nRWQ=\n"), base64(good), kPackage, "bytes instead of 42"},
      {"public key of another algorithm", base64(with_line(key.public_key_text(), 1, [](std::string l) {
         // The key keeps its 42 bytes, so the refusal comes from the algorithm letters and not
         // from the length check.
         return flip(l, 1);
       })),
       base64(good), kPackage, "algorithm is not Ed25519"},
  };
  for (const auto& c : cases) {
    auto checked = minisign::verify(c.pubkey_b64, c.signature_b64, c.package);
    // Stops the test here, because the next line reads an error that exists only for a refused
    // package.
    ASSERT_FALSE(checked.ok()) << c.name;
    EXPECT_NE(checked.error().find(c.reason), std::string::npos) << c.name << ": " << checked.error();
  }
}

TEST(UpdaterMinisign, AnotherKeyWithTheSameKeyIdStillFails) {
  auto key = TestKey::generate();
  auto other = TestKey::generate();
  // Must happen before signing, as the id is written into the signature line. The id comparison
  // then passes and the signature itself has to fail.
  other.key_id = key.key_id;
  auto checked = minisign::verify(key.public_key_base64(), other.sign_base64(kPackage), kPackage);
  ASSERT_FALSE(checked.ok());
  EXPECT_NE(checked.error().find("does not match the package"), std::string::npos) << checked.error();
}

TEST(UpdaterMinisign, CrlfLineEndingsAreRead) {
  const auto key = TestKey::generate();
  std::string sig = key.sign(kPackage), crlf;
  // Puts "\r\n" on all four lines. The "\r" must also go from the trusted comment, or the global
  // signature would no longer match.
  for (char c : sig) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(minisign::verify(key.public_key_base64(), base64(crlf), kPackage).ok());
}

// Keys and signatures made by Debian's minisign read and verify here, and the
// signatures the tests make verify with minisign.
TEST(UpdaterMinisign, InteroperatesWithTheMinisignTool) {
  // `run` gives -1 when the command cannot be started, so a missing tool skips the test instead of
  // failing it.
  if (testing::run({"minisign", "-v"}) != 0) GTEST_SKIP() << "minisign is not installed";
  testing::TempDir dir;
  const auto pub = (dir.path() / "key.pub").string();
  const auto sec = (dir.path() / "key.sec").string();
  const auto file = (dir.path() / "package.bin").string();
  // -W creates the secret key without a password; a prompt could not be answered, since `run`
  // connects standard input to /dev/null.
  ASSERT_EQ(testing::run({"minisign", "-G", "-W", "-p", pub, "-s", sec}), 0);
  testing::write_file(file, std::string(kPackage.begin(), kPackage.end()));
  const std::string pubkey = base64(testing::read_file(pub));
  for (bool legacy : {false, true}) {
    // -t sets the trusted comment and -l asks for the legacy form. With no output path given, the
    // signature lands beside the package as package.bin.minisig.
    std::vector<std::string> sign = {"minisign", "-S", "-s", sec, "-m", file, "-t", "file:package.bin"};
    if (legacy) sign.push_back("-l");
    ASSERT_EQ(testing::run(sign), 0);
    const std::string signature = testing::read_file(file + ".minisig");
    // Confirms that the tool really produced the form this round is meant to cover.
    EXPECT_EQ(minisign::decode_signature(base64(signature)).value().prehashed, !legacy);
    auto checked = minisign::verify(pubkey, base64(signature), kPackage);
    EXPECT_TRUE(checked.ok()) << (checked.ok() ? "" : checked.error());
    auto tampered = kPackage;
    tampered.back() ^= 1;
    EXPECT_FALSE(minisign::verify(pubkey, base64(signature), tampered).ok());
  }

  // Now the other direction: texts built by TestKey must satisfy the tool. The package file on
  // disk is still the original, as only copies in memory were altered.
  const auto key = TestKey::generate();
  testing::write_file(dir.path() / "ours.pub", key.public_key_text());
  for (bool legacy : {false, true}) {
    testing::write_file(dir.path() / "ours.minisig", key.sign(kPackage, legacy));
    EXPECT_EQ(testing::run({"minisign", "-V", "-q", "-p", (dir.path() / "ours.pub").string(), "-x",
                            (dir.path() / "ours.minisig").string(), "-m", file}),
              0);
  }
}

}  // namespace
}  // namespace vellanes::shell::updater

namespace vellanes::shell::updater {
namespace {

TEST(UpdaterMinisign, StreamingVerificationAgreesWithTheWholePackage) {
  const auto key = TestKey::generate();
  auto tampered = kPackage;
  // Turns the 'n' of "/bin" into 'j' without changing the length, so the byte counts cannot give
  // the difference away.
  tampered[5] ^= 0x04;
  for (bool legacy : {false, true}) {
    const std::string sig = key.sign_base64(kPackage, legacy);
    struct Case {
      const char* name;
      std::vector<std::uint8_t> fed;       // what arrives chunk by chunk
      std::vector<std::uint8_t> package;   // what is kept
      bool ok;
    };
    // Feeding 4 of 31 bytes still passes, because `finish` then goes back to the kept package.
    // Other bytes of equal length fail for a prehashed signature, which is judged by what was fed,
    // but pass for a legacy one, which ignores the chunks.
    const std::vector<Case> cases = {
        {"whole", kPackage, kPackage, true},
        {"tampered", tampered, tampered, false},
        {"fed less than kept", {kPackage.begin(), kPackage.begin() + 4}, kPackage, true},
        {"fed other bytes of the same length", tampered, kPackage, legacy},
    };
    for (const auto& c : cases) {
      // A new verifier for every case, since finishing a prehashed one uses up its hash.
      auto verifier = minisign::StreamVerifier::create(key.public_key_base64(), sig);
      ASSERT_TRUE(verifier.ok());
      // The last chunk is cut to what remains, because a subspan must not reach past the end: 31
      // bytes end with a chunk of 3, and the 4-byte case is a single chunk.
      for (std::size_t i = 0; i < c.fed.size(); i += 7)
        verifier.value().update(std::span(c.fed).subspan(i, std::min<std::size_t>(7, c.fed.size() - i)));
      EXPECT_EQ(verifier.value().finish(c.package).ok(), c.ok) << c.name << (legacy ? " (legacy)" : "");
    }
  }
  // Valid Base64, but the decoded text has neither four lines nor two, so `create` refuses it
  // before any package arrives.
  EXPECT_FALSE(minisign::StreamVerifier::create(key.public_key_base64(), "AAAA").ok());
  EXPECT_FALSE(minisign::StreamVerifier::create("AAAA", key.sign_base64(kPackage)).ok());
}

}  // namespace
}  // namespace vellanes::shell::updater
