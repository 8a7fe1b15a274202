#pragma once
// A mosquitto broker on free loopback ports, started for one test process:
// anonymous or with a password file, optionally with a TLS listener whose
// certificate comes from a test CA made on the spot.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/peers/process.hpp"

struct mosquitto;

namespace vellanes::test_peers {

struct MosquittoOptions {
  // With credentials the broker admits only that user.
  std::optional<std::pair<std::string, std::string>> user;
  bool tls = false;
};

class MosquittoBroker {
 public:
  explicit MosquittoBroker(MosquittoOptions options = {});
  ~MosquittoBroker();

  std::uint16_t port() const { return port_; }
  std::uint16_t tls_port() const { return tls_port_; }
  // The test CA's certificate (PEM), when the broker has a TLS listener.
  std::filesystem::path ca_file() const { return dir_.path() / "ca.pem"; }
  std::string log() const;

 private:
  TempDir dir_{"vellanes-mosquitto"};
  std::uint16_t port_ = 0;
  std::uint16_t tls_port_ = 0;
  Child daemon_;
};

struct ReceivedMessage {
  std::string topic;
  std::string payload;
  int qos = 0;
  bool retain = false;
};

// A libmosquitto subscriber of one topic filter at QoS 2 on a plain listener.
class Subscriber {
 public:
  Subscriber(std::uint16_t port, const std::string& filter,
             std::optional<std::pair<std::string, std::string>> user = std::nullopt);
  ~Subscriber();
  // Waits until `count` messages have arrived or the time-out passes.
  std::vector<ReceivedMessage> wait_for(std::size_t count, std::chrono::seconds timeout);

 private:
  struct State;
  State* state_;
  struct ::mosquitto* client_ = nullptr;
};

}  // namespace vellanes::test_peers
