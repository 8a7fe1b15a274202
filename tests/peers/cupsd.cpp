/*
 * Runs a throwaway cupsd inside a temporary folder and reads back what its queues printed. The
 * constructor lays out the folders, installs the capture backend, writes the configuration, starts
 * the daemon and returns once its port accepts connections. After that the jobs folder is the
 * channel back: the backend writes there, and finished_jobs() reads it afresh on each call, with
 * last_job_id() and wait_for_job_after() built on top. Taking last_job_id() before printing and
 * passing it to wait_for_job_after() picks out the new job.
 */
#include "tests/peers/cupsd.hpp"

#include <cups/cups.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace vellanes::test_peers {
namespace fs = std::filesystem;

namespace {

// The capture backend: run by cupsd as root (mode 0700), it writes each job
// into the folder named by its device URI, "capture:{folder}". The .done
// file is written last.
constexpr const char* kBackend = R"(#!/bin/sh
if [ $# -eq 0 ]; then
  echo 'direct capture "Unknown" "Vellanes test capture"'
  exit 0
fi
dir=${DEVICE_URI#capture:}
printf '%s' "$3" > "$dir/$1.title"
printf '%s' "$5" > "$dir/$1.options"
if [ -n "$6" ]; then cat "$6"; else cat; fi > "$dir/$1.data"
: > "$dir/$1.done"
exit 0
)";

}  // namespace

CupsServer::CupsServer(const std::vector<CupsQueue>& queues) {
  const fs::path root = dir_.path();
  for (const char* sub : {"etc", "spool", "spool/tmp", "cache", "state", "log", "bin/backend", "jobs", "home"})
    fs::create_directories(root / sub);
  // The folder starts as 0700 from mkdtemp. cupsd runs some helpers under an unprivileged account,
  // which must be able to pass through it.
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  // ServerBin points at this bin folder, so cupsd looks for its helper programs here. The links
  // supply the installed ones, while bin/backend stays a real folder that holds just the capture
  // script.
  for (const char* sub : {"daemon", "notifier", "filter", "cgi-bin", "monitor"}) {
    fs::path system = fs::path("/usr/lib/cups") / sub;
    if (fs::exists(system)) fs::create_directory_symlink(system, root / "bin" / sub);
  }
  write_file(root / "bin/backend/capture", kBackend, 0700);

  port_ = free_port();
  write_file(root / "etc/cups-files.conf",
             "ServerRoot " + (root / "etc").string() + "\n" +
             "RequestRoot " + (root / "spool").string() + "\n" +
             "TempDir " + (root / "spool/tmp").string() + "\n" +
             "CacheDir " + (root / "cache").string() + "\n" +
             "StateDir " + (root / "state").string() + "\n" +
             "ServerBin " + (root / "bin").string() + "\n" +
             "DataDir /usr/share/cups\n"
             "AccessLog " + (root / "log/access_log").string() + "\n" +
             "ErrorLog " + (root / "log/error_log").string() + "\n" +
             "PageLog " + (root / "log/page_log").string() + "\n" +
             "SystemGroup root\n"
             "FileDevice Yes\n");
  // Access is open without a password so that the test can submit and manage jobs; the Listen line
  // keeps the server on loopback.
  write_file(root / "etc/cupsd.conf",
             "Listen 127.0.0.1:" + std::to_string(port_) + "\n" +
             "LogLevel debug\n"
             "Browsing No\n"
             "WebInterface No\n"
             "DefaultAuthType None\n"
             "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
             "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n");
  // cupsd reads this file at start, so the queues exist without any administration call. The two
  // flags are independent: a stopped queue that still accepts takes jobs and holds them in the
  // spool.
  std::string printers;
  for (const auto& q : queues) {
    const char* tag = q.is_default ? "DefaultPrinter" : "Printer";
    printers += std::string("<") + tag + " " + q.name + ">\n";
    printers += "DeviceURI capture:" + (root / "jobs").string() + "\n";
    printers += q.stopped ? "State Stopped\n" : "State Idle\n";
    printers += q.accepting ? "Accepting Yes\n" : "Accepting No\n";
    printers += std::string("</") + tag + ">\n";
  }
  write_file(root / "etc/printers.conf", printers, 0600);

  SpawnOptions options;
  options.output = root / "log/cupsd.out";
  // With -f cupsd stays in the foreground, so the pid held by daemon_ is the server itself and
  // stop() reaches it.
  daemon_ = Child({"/usr/sbin/cupsd", "-f", "-c", (root / "etc/cupsd.conf").string(), "-s",
                   (root / "etc/cups-files.conf").string()},
                  options);
  // When this throws, the destructor body does not run, but the members already built are
  // destroyed: the daemon is stopped and then the folder removed. The logs therefore have to go
  // into the message now.
  if (!wait_for_port(port_, std::chrono::seconds(30)))
    throw std::runtime_error("cupsd did not start: " + read_file(root / "log/cupsd.out") + error_log());
}

CupsServer::~CupsServer() { daemon_.stop(); }

std::string CupsServer::address() const { return "127.0.0.1:" + std::to_string(port_); }

// These settings hold for the whole process and outlast this object, so a test that starts another
// server has to call this again on it.
void CupsServer::use_in_this_process() const {
  setenv("CUPS_SERVER", address().c_str(), 1);
  setenv("HOME", (dir_.path() / "home").c_str(), 1);
  // No client.conf or lpoptions of the machine: an empty client folder.
  fs::create_directories(dir_.path() / "client");
  setenv("CUPS_SERVERROOT", (dir_.path() / "client").c_str(), 1);
  unsetenv("LPDEST");
  unsetenv("PRINTER");
  // Drops any server name libcups has already remembered, so that it falls back to CUPS_SERVER as
  // set above.
  cupsSetServer(nullptr);
}

std::vector<CapturedJob> CupsServer::finished_jobs() const {
  const fs::path jobs = dir_.path() / "jobs";
  std::vector<CapturedJob> found;
  for (const auto& entry : fs::directory_iterator(jobs)) {
    // A job still being written has no such mark yet and is left out until a later call.
    if (entry.path().extension() != ".done") continue;
    std::string stem = entry.path().stem().string();
    CapturedJob job;
    job.id = std::atoi(stem.c_str());
    job.title = read_file(jobs / (stem + ".title"));
    job.options = read_file(jobs / (stem + ".options"));
    job.data = read_file(jobs / (stem + ".data"));
    found.push_back(std::move(job));
  }
  // Directory order is unspecified. Comparing numbers puts job 9 before job 10, which names sorted
  // as text would not.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  return found;
}

// CUPS numbers jobs from 1, so the 0 for "none yet" also works as an `after_id` that any job
// exceeds.
int CupsServer::last_job_id() const {
  auto jobs = finished_jobs();
  return jobs.empty() ? 0 : jobs.back().id;
}

// The folder is read before the deadline is tested, so a job already there is found even with a
// zero time-out. As the list is sorted, the lowest new id wins: with jobs 2, 4 and 5 and
// `after_id` 3, the result is 4.
std::optional<CapturedJob> CupsServer::wait_for_job_after(int after_id, std::chrono::seconds timeout) const {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    for (auto& job : finished_jobs())
      if (job.id > after_id) return job;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string CupsServer::error_log() const { return read_file(dir_.path() / "log/error_log"); }

}  // namespace vellanes::test_peers
