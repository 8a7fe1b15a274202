// A raw print job: commands::printing::print against `lp -o raw` of the same
// file, to the same queue of a private cupsd. Each measured run goes from the
// call (or the start of lp) until the job is handed over and the call returns
// (or lp has exited), which is what either side waits for. The captured job
// is then checked byte for byte, outside the timing. Prints figures; asserts
// nothing.
//   bench_print_raw [bytes=1000000] [rounds=5]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/print_outputs/figures.hpp"
#include "commands/printing/printing.hpp"
#include "tests/peers/cupsd.hpp"

namespace printing = vellanes::commands::printing;
namespace peers = vellanes::test_peers;

namespace {

constexpr const char* kQueue = "BenchReceipt";

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t size = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  if (size == 0 || rounds <= 0) {
    std::fprintf(stderr, "usage: bench_print_raw [bytes] [rounds]\n");
    return 2;
  }

  std::vector<std::uint8_t> data(size);
  std::mt19937_64 random(11);
  for (auto& b : data) b = static_cast<std::uint8_t>(random());
  const std::string bytes(data.begin(), data.end());

  peers::TempDir work("vellanes-bench-print");
  const auto file = work.path() / "job.bin";
  peers::write_file(file, bytes);

  peers::CupsServer server({{kQueue, true}});
  // lp inherits the same settings: this server, no lpoptions of the machine.
  server.use_in_this_process();
  std::printf("%zu-byte raw job to queue %s of a private cupsd on %s, %d rounds\n", size, kQueue,
              server.address().c_str(), rounds);

  auto captured_intact = [&](int after, const char* who) {
    auto job = server.wait_for_job_after(after, std::chrono::seconds(60));
    if (!job) {
      std::fprintf(stderr, "%s: the job never reached the backend\n%s\n", who, server.error_log().c_str());
      return false;
    }
    if (job->data != bytes) {
      std::fprintf(stderr, "%s: the captured job differs (%zu bytes)\n", who, job->data.size());
      return false;
    }
    return true;
  };

  std::vector<double> ours, theirs, ratios;
  for (int r = 1; r <= rounds; ++r) {
    double ours_ms = 0, theirs_ms = 0;
    // The order alternates so that neither side always runs on a warm spooler.
    for (int turn = 0; turn < 2; ++turn) {
      const bool our_turn = (turn == 0) == (r % 2 == 1);
      const int before = server.last_job_id();
      const auto start = std::chrono::steady_clock::now();
      if (our_turn) {
        auto sent = printing::print(kQueue, data);
        ours_ms = ms_since(start);
        if (!sent) {
          std::fprintf(stderr, "print failed: %s\n", sent.error().c_str());
          return 1;
        }
      } else {
        int rc = peers::run({"lp", "-d", kQueue, "-o", "raw", file.string()}, work.path() / "lp.log");
        theirs_ms = ms_since(start);
        if (rc != 0) {
          std::fprintf(stderr, "lp failed (%d): %s\n", rc, peers::read_file(work.path() / "lp.log").c_str());
          return 1;
        }
      }
      if (!captured_intact(before, our_turn ? "print" : "lp -o raw")) return 1;
    }
    ours.push_back(ours_ms);
    theirs.push_back(theirs_ms);
    ratios.push_back(ours_ms / theirs_ms);
    std::printf("round %d: print %.1f ms, lp -o raw %.1f ms, time ratio %.2fx\n", r, ours_ms, theirs_ms,
                ours_ms / theirs_ms);
  }

  vellanes::bench::print_spread("print", ours, "ms");
  vellanes::bench::print_spread("lp -o raw", theirs, "ms");
  vellanes::bench::print_spread("time ratio (print / lp, lower wins)", ratios, "x");
  return 0;
}
