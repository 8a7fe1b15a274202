// An update's whole download path (fetch, signature check, package written
// out, installer started by a launcher that does nothing) against curl
// fetching the same package from the same loopback HTTPS server, rounds
// interleaved. Prints figures; asserts nothing.
//   updater_download_bench [megabytes=200] [rounds=5]
//
// The server is `openssl s_server -WWW`, which serves a file far faster than
// either client takes it, so the figures are the clients' own.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include "shell/updater/testing/support.hpp"
#include "shell/updater/updater.hpp"

using namespace vellanes::shell::updater;
namespace ut = vellanes::shell::updater::testing;

extern char** environ;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Resident memory now, from /proc/self/status.
double resident_mb() {
  // Returns 0 when the file cannot be opened or has no VmRSS line. The kernel gives the value in
  // units of 1024 bytes, so 51200 becomes 50.
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long kib = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1) break;
  std::fclose(f);
  return kib / 1024.0;
}

// Binding with port 0 lets the kernel choose an unused port, and getsockname reads back which one.
// The socket is closed before returning so that the server process can bind the same port; -1
// means that no port was obtained.
int free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    return -1;
  }
  close(fd);
  return ntohs(addr.sin_port);
}

// Only a TCP connection is made and dropped at once, with no TLS handshake, so this tells that
// something listens on the port and not that a file can be fetched.
bool accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

// `openssl s_server -WWW` serving the files of `dir`; ended by its id.
class FileServer {
 public:
  FileServer(const std::filesystem::path& dir, const ut::TestCertificates& tls) : port_(free_port()) {
    const std::string accept = "127.0.0.1:" + std::to_string(port_);
    std::vector<std::string> argv = {"openssl", "s_server", "-WWW", "-quiet", "-accept", accept,
                                     "-cert", tls.cert_file.string(), "-key", tls.key_file.string()};
    std::vector<char*> args;
    // These pointers refer into the strings of argv, which must stay alive and unchanged until the
    // spawn call has returned.
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With -WWW the server resolves names against its working directory. The change happens in the
    // child alone, before openssl starts, so relative certificate paths would be looked up in dir
    // too.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The order matters: descriptor 1 must already point to /dev/null when it is copied to 2.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // A failed spawn must leave -1 here, since the destructor and running() take any positive
    // value for a live child.
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Waits up to about 5 s, in 500 steps of 10 ms, for the port to open. Running out of tries is
    // not reported here; the caller finds out through running().
    for (int i = 0; pid_ > 0 && i < 500 && !accepts(port_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~FileServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Reaps the child, so the destructor returns only after the server has ended.
    waitpid(pid_, &status, 0);
  }
  bool running() const { return pid_ > 0 && accepts(port_); }
  std::string url(const std::string& name) const { return "https://127.0.0.1:" + std::to_string(port_) + "/" + name; }

 private:
  int port_;
  pid_t pid_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::size_t size = megabytes * 1000 * 1000;

  ut::TempDir work;
  const auto key = ut::TestKey::generate();
  const auto certificates = ut::make_certificates(work.path());
  std::string signature;
  {
    // The string lives in an inner block so that it is gone before the first memory reading;
    // otherwise the whole package would count as resident.
    std::string package(size, '\0');
    std::mt19937_64 random(42);
    // Fills 8 bytes a step. The size is a multiple of 1,000,000, which 8 divides, so no tail is
    // left as zeros. The fixed seed gives the same package on each run.
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
      const auto v = random();
      std::memcpy(package.data() + i, &v, 8);
    }
    ut::write_file(work.path() / "package.AppImage", package);
    signature = key.sign_base64(ut::bytes_of(package));
  }
  FileServer server(work.path(), certificates);
  if (!server.running()) {
    std::fprintf(stderr, "openssl s_server did not start\n");
    return 1;
  }

  const auto updates = work.path() / "cache" / "updates";
  UpdaterBuilder builder(key.public_key_base64(), "0.8.6");
  builder.ca_file(certificates.ca_file.string());
  InstallOptions install;
  install.updates_dir = updates;
  // Reports success with process id 1 without starting anything.
  install.launcher = [](const LaunchRequest&) -> vellanes::Result<pid_t> { return 1; };
  builder.install_options(install);
  if (!builder.endpoints({server.url("m.json")})) return 1;
  auto updater = std::move(builder).build();
  if (!updater) return 1;
  // Filled in by hand from the package and signature made above, so the rounds begin at the
  // download, with no check for updates before it.
  Update update;
  update.version = "9.9.9";
  update.download_url = server.url("package.AppImage");
  update.signature = signature;
  update.config = std::make_shared<UpdaterConfig>(updater.value().config());
  const double rss_before = resident_mb();
  double rss_at_end_of_body = 0;

  const auto curl = [&](const std::string& out) {
    const auto start = std::chrono::steady_clock::now();
    // The time includes starting the curl process. --fail turns an HTTP error into a non-zero
    // status, so an error page is not timed as a download.
    if (ut::run({"curl", "-s", "--fail", "--cacert", certificates.ca_file.string(), "-o", out,
                 server.url("package.AppImage")}) != 0) {
      std::fprintf(stderr, "curl failed\n");
      std::exit(1);
    }
    return seconds_since(start);
  };

  double ours = 0, curl_file = 0, curl_null = 0;
  for (int r = 0; r < rounds; ++r) {
    std::error_code ec;
    // Each round starts without the package of the one before; this happens before the clock
    // starts.
    std::filesystem::remove_all(updates, ec);
    auto start = std::chrono::steady_clock::now();
    double fetched = 0;
    // The callback splits the round's time: fetched is the part up to the end of the body, and t -
    // fetched is what came after. The memory figure keeps the highest reading of all rounds.
    auto installed = download_and_install(update, nullptr, [&] {
      fetched = seconds_since(start);
      rss_at_end_of_body = std::max(rss_at_end_of_body, resident_mb());
    });
    if (!installed) {
      std::fprintf(stderr, "the update failed: %s\n", installed.error().c_str());
      return 1;
    }
    const double t = seconds_since(start);
    ours += t;
    const double file = curl((work.path() / "curl-copy").string());
    curl_file += file;
    // Leaves out the cost of writing to disk, which the copy to a file includes.
    const double null = curl("/dev/null");
    curl_null += null;
    std::printf("round %d: updater %.0f MB/s (body done at %.3f s, %.3f s after it), curl to a file %.0f MB/s, "
                "curl to /dev/null %.0f MB/s\n",
                r + 1, megabytes / t, fetched, t - fetched, megabytes / file, megabytes / null);
  }
  // Works on the summed seconds, so slow rounds weigh more than in a mean of rates: 5 rounds of
  // 200 MB in 4 s give 250 MB/s.
  const auto rate = [&](double seconds) { return megabytes * rounds / seconds; };
  std::printf("package: %zu MB, rounds: %d, load average at the end: ", megabytes, rounds);
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    char line[64] = {0};
    // The line keeps its own newline, which ends the output line begun above.
    if (std::fgets(line, sizeof line, f)) std::fputs(line, stdout);
    std::fclose(f);
  }
  std::printf("updater download+verify+write: %.0f MB/s\n", rate(ours));
  // The ratio is curl's time over the updater's, so above 1 the updater was faster: 5 s against 4
  // s prints 1.25x.
  std::printf("curl to a file:                %.0f MB/s   ratio %.2fx\n", rate(curl_file), curl_file / ours);
  std::printf("curl to /dev/null:             %.0f MB/s   ratio %.2fx\n", rate(curl_null), curl_null / ours);
  std::printf("updater resident memory: %.0f MB before, %.0f MB when the whole body has arrived\n", rss_before,
              rss_at_end_of_body);
  return 0;
}
