/*
 * Supplies the updater tests with temporary directories, child processes, certificates, a local
 * update server, a listener that notices connections and a minisign-style signer. UpdateServer
 * writes its route table, starts a Python child and waits for the port on the child's first output
 * line; after that, routes and the request log pass through files in its root directory. TestKey
 * signs with libsodium directly but encodes through the minisign code under test. Setup failures
 * throw, while `run` reports them as -1.
 */
#include "shell/updater/testing/support.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "shell/updater/minisign.hpp"

extern char** environ;

namespace vellanes::shell::updater::testing {
namespace {

// Prefers the system interpreter; the bare name is left to posix_spawnp's search of PATH.
std::string python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

}  // namespace

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vellanes-updater-XXXXXX").string();
  // mkdtemp replaces the six X in the string itself, so it needs a writable buffer and the path
  // can be taken only afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Restores the owner's rights on the directory first, since remove_all cannot empty one that a
  // test made read-only. Both calls take an error code so that the destructor does not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

// Waits for the command and returns its exit status. -1 stands for a failed start, a failed wait
// or death by a signal, and cannot be confused with a real status, which is never negative. `argv`
// must hold at least the program name.
int run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers borrow from `argv`, which outlives the call; the cast only satisfies the
  // signature, as posix_spawn does not change the strings.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // Actions run in the order added, so descriptor 1 is already /dev/null when it is copied to 2.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number directly, and then there is no child to wait for.
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened reads as an empty string; `requests` relies on this while no log
// exists.
std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TestCertificates make_certificates(const std::filesystem::path& dir) {
  TestCertificates c{dir / "ca.pem", dir / "server.pem", dir / "server.key"};
  const auto ca_key = (dir / "ca.key").string();
  const auto csr = (dir / "server.csr").string();
  const auto ext = (dir / "server.ext").string();
  // Clients match the host against the alternative names, so the loopback address that `base` puts
  // in its URLs has to be listed as an IP entry.
  write_file(ext, "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n");
  // The order matters: first a self-signed CA, then the server's key and request, then the CA
  // signs that request. The && chain stops at the first failure. -nodes leaves the keys
  // unencrypted, so nothing asks for a password, and the extensions are given at signing through
  // -extfile.
  const bool ok =
      run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
           ca_key, "-out", c.ca_file.string(), "-days", "2", "-subj", "/CN=Vellanes Test CA", "-addext",
           "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"}) == 0 &&
      run({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
           c.key_file.string(), "-out", csr, "-subj", "/CN=localhost"}) == 0 &&
      run({"openssl", "x509", "-req", "-in", csr, "-CA", c.ca_file.string(), "-CAkey", ca_key, "-CAcreateserial",
           "-out", c.cert_file.string(), "-days", "2", "-extfile", ext}) == 0;
  if (!ok) throw std::runtime_error("openssl could not make the test certificates");
  return c;
}

UpdateServer::UpdateServer(std::optional<TestCertificates> tls) : tls_(tls.has_value()) {
  // Puts an empty table in place before the child starts, so the file exists from its first
  // moment.
  routes(json::object());
  int out[2];
  // Both ends close on exec. The copy made onto descriptor 1 does not inherit that flag, so the
  // child keeps only its standard output.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> argv = {python(), VELLANES_UPDATE_TEST_SERVER, "--root", root_.path().string()};
  if (tls) {
    argv.insert(argv.end(), {"--cert", tls->cert_file.string(), "--key", tls->key_file.string()});
  }
  std::vector<char*> args;
  // These pointers go into the strings of `argv`, so it must not grow or change after this.
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up its write end, or the read below would never see end of file if the
  // child died without printing.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    throw std::runtime_error("python3 could not be started");
  }
  std::string line;
  // Reads single bytes up to the line break, which blocks until the child has announced its port.
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  port_ = std::atoi(line.c_str());
  // atoi gives 0 for an empty or non-numeric line, so a child that exits early ends up here too.
  if (port_ <= 0) throw std::runtime_error("the update server did not start");
}

UpdateServer::~UpdateServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    // Collects the child so that no zombie remains, and does so before the members, root_ among
    // them, are destroyed.
    waitpid(pid_, &status, 0);
  }
}

std::string UpdateServer::base() const { return fmt::format("{}://127.0.0.1:{}", tls_ ? "https" : "http", port_); }

void UpdateServer::routes(const json& table) {
  table_ = table;
  const auto temp = root_.path() / "routes.json.tmp";
  write_file(temp, table_.dump());
  // The temporary file is in the same directory, so the rename replaces the table in one step and
  // a reader finds either the old or the new one, never half of it.
  std::filesystem::rename(temp, root_.path() / "routes.json");
}

void UpdateServer::route(const std::string& path, json reply) {
  table_[path] = std::move(reply);
  routes(table_);
}

void UpdateServer::file(const std::string& name, std::string_view bytes) { write_file(root_.path() / name, bytes); }

// Parses the log afresh on every call, one JSON document per line, so a later call also sees newer
// requests.
std::vector<json> UpdateServer::requests() const {
  std::vector<json> out;
  std::istringstream in(read_file(root_.path() / "requests.log"));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(json::parse(line));
  return out;
}

std::vector<std::string> UpdateServer::requested_paths() const {
  std::vector<std::string> out;
  for (const auto& r : requests()) out.push_back(r["path"].get<std::string>());
  return out;
}

RecordingListener::RecordingListener() {
  // Non-blocking, so that `contacted` can answer at once when nobody has connected.
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The address is zeroed, so the port is 0 and the kernel picks a free one, which getsockname
  // reads back below. A failed socket call also ends here, because bind refuses its -1.
  if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 8) != 0)
    throw std::runtime_error("the recording listener cannot listen");
  socklen_t len = sizeof addr;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
}

RecordingListener::~RecordingListener() {
  if (fd_ >= 0) close(fd_);
}

// Takes one waiting connection off the queue per call, so a single attempt gives true once and
// false after that.
bool RecordingListener::contacted() const {
  // The kernel completes a handshake even when nobody accepts, so any
  // attempt leaves a connection to take.
  const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (c < 0) return false;
  close(c);
  return true;
}

TestKey TestKey::generate() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed");
  TestKey k;
  crypto_sign_keypair(k.public_key.data(), k.secret_key.data());
  // The id is random and not derived from the key, so a test may overwrite it without affecting
  // the key pair.
  randombytes_buf(k.key_id.data(), k.key_id.size());
  return k;
}

std::string TestKey::public_key_text() const {
  // 2 letters, 8 id bytes and 32 key bytes make the 42 that `parse_public_key` demands.
  std::vector<std::uint8_t> raw = {'E', 'd'};
  raw.insert(raw.end(), key_id.begin(), key_id.end());
  raw.insert(raw.end(), public_key.begin(), public_key.end());
  return fmt::format("untrusted comment: minisign public key {}\n{}\n", minisign::key_id_hex(key_id),
                     minisign::base64_encode(raw));
}

std::string TestKey::public_key_base64() const { return base64(public_key_text()); }

// Builds the four-line text that `parse_signature` reads. The trusted comment must not contain a
// line break, or the text would have more than four lines.
std::string TestKey::sign(std::span<const std::uint8_t> data, bool legacy, std::string_view trusted_comment) const {
  std::array<std::uint8_t, 64> sig{};
  if (legacy) {
    crypto_sign_detached(sig.data(), nullptr, data.data(), data.size(), secret_key.data());
  } else {
    // Has to be 64 bytes, the length the verifier hashes to; another output length would give an
    // unrelated digest.
    std::array<std::uint8_t, 64> hash{};
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    crypto_sign_detached(sig.data(), nullptr, hash.data(), hash.size(), secret_key.data());
  }
  // With the id and signature appended this is 74 bytes, or 100 characters of Base64.
  std::vector<std::uint8_t> line = {'E', static_cast<std::uint8_t>(legacy ? 'd' : 'D')};
  line.insert(line.end(), key_id.begin(), key_id.end());
  line.insert(line.end(), sig.begin(), sig.end());
  // Same order as in `check_signatures`: signature bytes first, then the comment without its
  // prefix.
  std::vector<std::uint8_t> global_message(sig.begin(), sig.end());
  global_message.insert(global_message.end(), trusted_comment.begin(), trusted_comment.end());
  std::array<std::uint8_t, 64> global{};
  crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(), secret_key.data());
  return fmt::format("untrusted comment: signature from minisign secret key\n{}\ntrusted comment: {}\n{}\n",
                     minisign::base64_encode(line), trusted_comment, minisign::base64_encode(global));
}

std::string TestKey::sign_base64(std::span<const std::uint8_t> data, bool legacy) const {
  return base64(sign(data, legacy));
}

std::string base64(std::string_view text) {
  return minisign::base64_encode(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace vellanes::shell::updater::testing
