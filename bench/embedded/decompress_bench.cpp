// Decompression time of the largest embedded script (the cost of one page
// load of it), against its stored and decompressed sizes.
//
//   bench_embedded_decompress [path] [iterations]
//
// Without a path, the largest ".js" entry by decompressed size is measured.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/embedded/embedded_files.hpp"

using vellanes::config::embedded_files;

int main(int argc, char** argv) {
  const auto& table = embedded_files();
  std::string path = argc > 1 ? argv[1] : "";
  // The floor of 1 also covers text that atoi reads as 0, so the list of times is never empty when
  // its front, middle and back are read.
  const int iterations = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;

  std::size_t stored = 0, size = 0;
  // Decided before the search, because the loop overwrites path with each better candidate.
  const bool largest = path.empty();
  bool found = false;
  for (const auto& entry : table.list_files()) {
    const bool candidate = largest ? entry.path.ends_with(".js") : entry.path == path;
    if (!candidate) continue;
    const auto content = table.find_file(entry.path);
    // Sizes are compared only once something has been found, so an empty script can still be
    // picked first; on a tie the earlier entry stays.
    if (!content || (largest && found && content->size() <= size)) continue;
    path = std::string(entry.path);
    size = content->size();
    stored = entry.stored.size();
    found = true;
  }
  if (!found) {
    std::printf("no such script embedded (%zu files in the table)\n", table.list_files().size());
    // Having no script at all is a normal end, while a path that was asked for and is missing is a
    // failure.
    return largest ? 0 : 1;
  }

  std::vector<double> ms;
  ms.reserve(static_cast<std::size_t>(iterations));
  for (int i = 0; i < iterations; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const auto content = table.find_file(path);
    const auto end = std::chrono::steady_clock::now();
    // Checked after the end time is taken, so the comparison costs the figures nothing.
    if (!content || content->size() != size) {
      std::printf("decompression of %s failed\n", path.c_str());
      return 1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(ms.begin(), ms.end());
  // With an even count this is the upper of the two middle values: 50 runs give ms[25], the 26th
  // smallest.
  const double median = ms[ms.size() / 2];
  std::printf("file        %s\n", path.c_str());
  std::printf("stored      %zu bytes\n", stored);
  std::printf("content     %zu bytes (ratio %.2f)\n", size, stored ? double(size) / double(stored) : 0.0);
  std::printf("iterations  %d\n", iterations);
  std::printf("time        min %.3f ms, median %.3f ms, max %.3f ms\n", ms.front(), median, ms.back());
  // Megabytes are 10^6 bytes: 2,000,000 bytes at a median of 4 ms print as 500.0 MB/s.
  std::printf("throughput  %.1f MB/s of content (median)\n", median > 0 ? double(size) / 1e6 / (median / 1e3) : 0.0);
  return 0;
}
