// Download-and-verify throughput of the updater against curl fetching the
// same package from the same loopback server. Prints figures; asserts nothing.
//   updater_download_bench [megabytes=50] [rounds=3]
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "shell/updater/testing/support.hpp"
#include "shell/updater/updater.hpp"

using namespace vellanes::shell::updater;
namespace ut = vellanes::shell::updater::testing;

namespace {

// The kernel counts from the start of the process, so a caller takes the difference of two
// readings to get the faults of one stretch.
long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  // The steady clock is not moved by changes to the system time, so a measured span cannot come
  // out negative.
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Resident memory now, from /proc/self/status.
double resident_mb() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long kib = 0;
  // sscanf returns 1 only on the VmRSS line, which ends the search. A figure of 204800 kB gives
  // 200.0; if the file or the line is missing the result is 0.
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1) break;
  std::fclose(f);
  return kib / 1024.0;
}

}  // namespace

// Prepares a signed package and a local server, then times the updater and curl in turn for each
// round and prints totals. A failed setup, download, verification or curl run ends it with status
// 1.
int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 50;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  // Decimal megabytes, so 50 means 50,000,000 bytes, whereas resident_mb divides by 1024 twice
  // over in effect.
  const std::size_t size = megabytes * 1000 * 1000;

  std::string package(size, '\0');
  // The fixed seed gives the same package on each run, which keeps runs comparable.
  std::mt19937_64 random(42);
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    const auto v = random();
    std::memcpy(package.data() + i, &v, 8);
  }
  const auto key = ut::TestKey::generate();
  ut::TempDir certificate_dir;
  const auto certificates = ut::make_certificates(certificate_dir.path());
  ut::UpdateServer server(certificates);
  server.file("package.bin", package);
  server.route("/package.bin", {{"body_file", "package.bin"}});
  // Has to come before the package is cleared, as the signature covers its bytes.
  const std::string signature = key.sign_base64(ut::bytes_of(package));
  package.clear();
  package.shrink_to_fit();
  // Hands freed heap pages back to the system, so that the reading below is not inflated by the
  // copy just released.
  malloc_trim(0);
  const double rss_before = resident_mb();
  double rss_with_package = 0;

  UpdaterBuilder builder(key.public_key_base64(), "0.8.6");
  builder.ca_file(certificates.ca_file.string());
  if (!builder.endpoints({server.url("/m.json")})) return 1;
  auto updater = std::move(builder).build();
  if (!updater) return 1;
  // Filled in by hand, so no update check is run and only download and verification are timed.
  Update update;
  update.version = "9.9.9";
  update.download_url = server.url("/package.bin");
  update.signature = signature;
  update.config = std::make_shared<UpdaterConfig>(updater.value().config());

  double ours = 0, theirs = 0;
  for (int r = 0; r < rounds; ++r) {
    auto start = std::chrono::steady_clock::now();
    std::size_t chunks = 0;
    const long faults = minor_faults();
    double fetched = 0, first = 0;
    // The counter is zero only for the first chunk, so that chunk alone sets the first-byte time.
    // The second callback notes when the download ended; with 0.40 s there and 0.46 s in total,
    // verification took 0.06 s.
    auto bytes = download_and_verify(update, [&](std::size_t, auto) { if (!chunks++) first = seconds_since(start); },
                                     [&] { fetched = seconds_since(start); });
    if (!bytes) {
      std::fprintf(stderr, "download or verification failed: %s\n", bytes.error().c_str());
      return 1;
    }
    const double t = seconds_since(start);
    // Read while the downloaded bytes are still held, and the highest round is kept.
    rss_with_package = std::max(rss_with_package, resident_mb());
    std::printf("  first byte %.3f s, download %.3f s, then verification %.3f s, %ld page faults\n", first, fetched,
                t - fetched, minor_faults() - faults);
    ours += t;

    start = std::chrono::steady_clock::now();
    // This time includes starting the curl process, and curl discards the data without checking a
    // signature.
    if (ut::run({"curl", "-s", "--cacert", certificates.ca_file.string(), "-o", "/dev/null",
                 server.url("/package.bin")}) != 0) {
      std::fprintf(stderr, "curl failed\n");
      return 1;
    }
    theirs += seconds_since(start);
    std::printf("round %d: updater %.1f MB/s (%zu chunks), curl %.1f MB/s\n", r + 1, megabytes / t, chunks,
                megabytes / seconds_since(start));
  }
  // Total data over total time, not the mean of the round rates: 3 rounds of 50 MB in 1.2 s give
  // 125 MB/s.
  const double ours_rate = megabytes * rounds / ours;
  const double curl_rate = megabytes * rounds / theirs;
  std::printf("package: %zu MB, rounds: %d\n", megabytes, rounds);
  std::printf("updater download+verify: %.1f MB/s\n", ours_rate);
  std::printf("curl download:           %.1f MB/s\n", curl_rate);
  std::printf("ratio: %.2fx\n", ours_rate / curl_rate);
  std::printf("resident memory: %.1f MB with the verified package held, %.1f MB before\n", rss_with_package,
              rss_before);
  return 0;
}
