#pragma once
// A tiny MQTT listener on a free loopback port that misbehaves on purpose,
// for the failure paths a real broker does not show.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vellanes::test_peers {

enum class FakeBehaviour {
  Silent,                   // accepts and reads, never answers
  RefuseConnAck,            // CONNACK with return code 5 (not authorised)
  NoPubAck,                 // CONNACK, then never acknowledges
  DisconnectAfterConnAck,   // CONNACK, then a DISCONNECT packet
  CloseAfterPublishes,      // CONNACK, closes the connection after `count` PUBLISH packets
};

class FakeBroker {
 public:
  explicit FakeBroker(FakeBehaviour behaviour, int count = 0);
  ~FakeBroker();

  std::uint16_t port() const { return port_; }
  int publishes() const { return publishes_.load(); }
  // The payloads of the PUBLISH packets received, in order.
  std::vector<std::string> payloads() const;

 private:
  void serve();
  void serve_client(int fd);

  FakeBehaviour behaviour_;
  int count_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> publishes_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> payloads_;
  std::thread thread_;
};

}  // namespace vellanes::test_peers
