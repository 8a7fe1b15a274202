#pragma once
// A private cupsd on a loopback port, with its own configuration, spool and
// state folders, and queues whose backend captures each job (its bytes, its
// title and its options) into files. Never touches the system's cupsd.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/peers/process.hpp"

namespace vellanes::test_peers {

struct CupsQueue {
  std::string name;
  bool is_default = false;
  bool stopped = false;    // a disabled queue (state "stopped")
  bool accepting = true;   // false: the queue refuses new jobs
};

struct CapturedJob {
  int id = 0;
  std::string title;
  std::string options;  // as the backend receives them: "key=value key=value ..."
  std::string data;
};

class CupsServer {
 public:
  // Starts cupsd with the given raw queues; throws when it does not come up.
  explicit CupsServer(const std::vector<CupsQueue>& queues);
  ~CupsServer();

  std::uint16_t port() const { return port_; }
  std::string address() const;  // "127.0.0.1:{port}", for CUPS_SERVER
  // Points this process's libcups at this server (CUPS_SERVER, a private
  // HOME and client folder without lpoptions, no LPDEST/PRINTER).
  void use_in_this_process() const;

  // The jobs the backend has finished, by job id.
  std::vector<CapturedJob> finished_jobs() const;
  int last_job_id() const;
  // The first finished job whose id is above `after_id`, waiting for it up to
  // the time-out.
  std::optional<CapturedJob> wait_for_job_after(int after_id, std::chrono::seconds timeout) const;
  std::string error_log() const;

 private:
  TempDir dir_{"vellanes-cupsd"};
  std::uint16_t port_ = 0;
  Child daemon_;
};

}  // namespace vellanes::test_peers
