// The floor for a document save: the same bytes written to a temporary file
// beside the target, flushed with fsync and renamed over the target, with
// nothing else around it.
//
//   bench_atomic_write once <source file> <target file>
//       one save of the source file's bytes; prints "ms=<elapsed>"
//   bench_atomic_write many <source file> <target file> <count>
//       <count> saves in a row of the source file's bytes; prints "saves_per_s=<rate> total_ms=<elapsed>"
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_atomic_write: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

void save(const std::string& target, const std::string& bytes) {
  const std::string temp = target + ".tmp";
  const int fd = ::open(temp.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) die("open " + temp);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) die("write " + temp);
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) die("fsync " + temp);
  ::close(fd);
  if (::rename(temp.c_str(), target.c_str()) != 0) die("rename " + temp);
}

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die(std::string("read ") + path);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "once" && argc == 4) {
    const std::string bytes = read_file(argv[2]);
    const auto start = Clock::now();
    save(argv[3], bytes);
    std::printf("ms=%.3f bytes=%zu\n", ms_since(start), bytes.size());
    return 0;
  }
  if (mode == "many" && argc == 5) {
    const std::string bytes = read_file(argv[2]);
    const long count = std::atol(argv[4]);
    const auto start = Clock::now();
    for (long i = 0; i < count; ++i) save(argv[3], bytes);
    const double total = ms_since(start);
    std::printf("saves_per_s=%.1f total_ms=%.1f\n", count / (total / 1000.0), total);
    return 0;
  }
  std::fprintf(stderr,
               "usage: bench_atomic_write once <source> <target>\n"
               "       bench_atomic_write many <source> <target> <count>\n");
  return 2;
}
