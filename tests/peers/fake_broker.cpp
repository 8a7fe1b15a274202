/*
 * Speaks just enough of the server side of MQTT to lead a client into a chosen failure. The
 * constructor listens before it starts the thread, so a client can connect as soon as it returns.
 * The thread handles one connection at a time: serve_client() cuts the byte stream into packets
 * and answers according to behaviour_. Payloads and their count add up across connections and are
 * shared with the test's thread through mutex_ and an atomic.
 */
#include "tests/peers/fake_broker.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace vellanes::test_peers {

FakeBroker::FakeBroker(FakeBehaviour behaviour, int count) : behaviour_(behaviour), count_(count) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // sin_port stays 0, so bind() takes a free port and getsockname() then tells which one.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listen_fd_, 8) != 0)
    throw std::runtime_error("fake broker cannot listen");
  socklen_t len = sizeof addr;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { serve(); });
}

FakeBroker::~FakeBroker() {
  // Both poll() calls give up after 50 ms and their loops then look at stop_, which lets join()
  // return. The listener is closed only once the thread no longer uses it.
  stop_ = true;
  thread_.join();
  close(listen_fd_);
}

std::vector<std::string> FakeBroker::payloads() const {
  std::lock_guard lock(mutex_);
  return payloads_;
}

void FakeBroker::serve() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    int fd = accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    serve_client(fd);
    close(fd);
  }
}

void FakeBroker::serve_client(int fd) {
  std::string buffer;
  auto send_bytes = [&](std::initializer_list<unsigned char> bytes) {
    std::string out(bytes.begin(), bytes.end());
    // Without MSG_NOSIGNAL, writing to a client that has already gone would raise SIGPIPE and end
    // the test process.
    ssize_t ignored = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    (void)ignored;
  };
  while (!stop_) {
    // Whole packets first.
    while (buffer.size() >= 2) {
      // The remaining length takes up to four bytes, seven bits each, lowest first; a set top bit
      // means another follows. Bytes C1 02 give 65 + 2 * 128 = 321. Afterwards `pos` is where the
      // body starts.
      std::size_t remaining = 0, multiplier = 1, pos = 1;
      bool complete = false;
      while (pos < buffer.size() && pos <= 4) {
        auto byte = static_cast<unsigned char>(buffer[pos++]);
        remaining += (byte & 0x7F) * multiplier;
        multiplier *= 128;
        if ((byte & 0x80) == 0) {
          complete = true;
          break;
        }
      }
      // A packet that is not all here stays in the buffer untouched, and its header is decoded
      // again after the next read.
      if (!complete || buffer.size() < pos + remaining) break;
      auto type = static_cast<unsigned char>(buffer[0]) >> 4;
      int qos = (static_cast<unsigned char>(buffer[0]) >> 1) & 3;
      std::string body = buffer.substr(pos, remaining);
      buffer.erase(0, pos + remaining);
      if (type == 1) {  // CONNECT
        if (behaviour_ == FakeBehaviour::Silent) continue;
        if (behaviour_ == FakeBehaviour::RefuseConnAck) {
          send_bytes({0x20, 0x02, 0x00, 0x05});
          continue;
        }
        send_bytes({0x20, 0x02, 0x00, 0x00});
        if (behaviour_ == FakeBehaviour::DisconnectAfterConnAck) send_bytes({0xE0, 0x00});
      } else if (type == 3) {  // PUBLISH
        // No behaviour acknowledges a PUBLISH, so NoPubAck needs no branch of its own.
        std::size_t topic_len = (static_cast<unsigned char>(body[0]) << 8) | static_cast<unsigned char>(body[1]);
        // Ahead of the payload come a two-byte topic length, the topic and, above QoS 0, a
        // two-byte packet id. Topic "a/b" at QoS 1 gives 2 + 3 + 2 = 7.
        std::size_t start = 2 + topic_len + (qos > 0 ? 2 : 0);
        {
          std::lock_guard lock(mutex_);
          payloads_.push_back(body.substr(start));
        }
        // Raised after the payload is stored, so a test that reads n from publishes() finds at
        // least n payloads. The count is not reset per connection.
        int seen = ++publishes_;
        if (behaviour_ == FakeBehaviour::CloseAfterPublishes && seen >= count_) return;
      } else if (type == 12) {  // PINGREQ
        send_bytes({0xD0, 0x00});
      } else if (type == 14) {  // DISCONNECT
        return;
      }
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char chunk[65536];
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace vellanes::test_peers
