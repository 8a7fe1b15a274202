#pragma once
// Test support for the updater: temporary folders, the loopback update
// server, a certificate authority made with openssl, a listener that records
// connection attempts, and minisign keys and signatures made with libsodium.
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "types/json.hpp"

namespace vellanes::shell::updater::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs a program (searched in PATH) and waits; its exit status, or -1.
int run(const std::vector<std::string>& argv);

std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, std::string_view bytes);
std::vector<std::uint8_t> bytes_of(std::string_view text);

// A CA and a server certificate for 127.0.0.1 and localhost.
struct TestCertificates {
  std::filesystem::path ca_file, cert_file, key_file;
};
TestCertificates make_certificates(const std::filesystem::path& dir);

class UpdateServer {
 public:
  // Plain HTTP, or HTTPS when certificates are given.
  explicit UpdateServer(std::optional<TestCertificates> tls = std::nullopt);
  ~UpdateServer();
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  std::string base() const;  // "http://127.0.0.1:PORT" or "https://..."
  std::string url(std::string_view path) const { return base() + std::string(path); }
  const std::filesystem::path& root() const { return root_.path(); }

  // Routes as the server script reads them; replaces the whole table.
  void routes(const json& table);
  void route(const std::string& path, json reply);
  void file(const std::string& name, std::string_view bytes);
  std::vector<json> requests() const;
  std::vector<std::string> requested_paths() const;

 private:
  TempDir root_;
  json table_ = json::object();
  pid_t pid_ = -1;
  int port_ = 0;
  bool tls_ = false;
};

// Accepts nothing; tells whether anything tried to connect.
class RecordingListener {
 public:
  RecordingListener();
  ~RecordingListener();
  int port() const { return port_; }
  bool contacted() const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

struct TestKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
  std::array<std::uint8_t, 64> secret_key{};

  static TestKey generate();
  std::string public_key_text() const;    // the two-line .pub text
  std::string public_key_base64() const;  // as the configuration holds it
  // The .minisig text; prehashed ("ED") unless `legacy` ("Ed").
  std::string sign(std::span<const std::uint8_t> data, bool legacy = false,
                   std::string_view trusted_comment = "timestamp:1740493555\tfile:package") const;
  std::string sign_base64(std::span<const std::uint8_t> data, bool legacy = false) const;
};

std::string base64(std::string_view text);

}  // namespace vellanes::shell::updater::testing
