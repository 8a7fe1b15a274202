/*
 * Starts a real mosquitto from a configuration built on the spot, and provides a client that
 * records what the broker delivers. The configuration text grows step by step, with the
 * certificates and the password file made before the daemon that reads them is started. Subscriber
 * leaves the network to libmosquitto's own thread, whose callbacks fill a State under its mutex,
 * while the test's thread sleeps on the condition variable. Its constructor returns only after the
 * broker has acknowledged the subscription, so messages published later are not missed.
 */
#include "tests/peers/mosquitto.hpp"

#include <mosquitto.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace vellanes::test_peers {
namespace fs = std::filesystem;

namespace {

// Makes a self-signed CA, then a server key with a signing request, then the certificate the CA
// signs from that request; each step reads files of the earlier ones. The -nodes option leaves the
// keys unencrypted, so nothing asks for a passphrase.
void make_test_ca(const fs::path& dir) {
  const fs::path log = dir / "openssl.log";
  auto must = [&](const std::vector<std::string>& argv) {
    if (run(argv, log) != 0) throw std::runtime_error("openssl failed: " + read_file(log));
  };
  must({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
        "-keyout", (dir / "ca.key").string(), "-out", (dir / "ca.pem").string(), "-days", "2", "-subj",
        "/CN=Vellanes Test CA"});
  must({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
        (dir / "server.key").string(), "-out", (dir / "server.csr").string(), "-subj", "/CN=localhost"});
  write_file(dir / "server.ext",
             "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
             "extendedKeyUsage=serverAuth\n");
  must({"openssl", "x509", "-req", "-in", (dir / "server.csr").string(), "-CA", (dir / "ca.pem").string(),
        "-CAkey", (dir / "ca.key").string(), "-CAcreateserial", "-out", (dir / "server.pem").string(), "-days",
        "2", "-extfile", (dir / "server.ext").string()});
}

}  // namespace

MosquittoBroker::MosquittoBroker(MosquittoOptions options) {
  const fs::path root = dir_.path();
  port_ = free_port();
  // One set of login rules covers both listeners. Started as root, mosquitto would otherwise
  // switch to an unprivileged account, which could not enter this 0700 folder; "user root"
  // prevents that.
  std::string conf = "per_listener_settings false\npersistence false\nuser root\n";
  conf += "log_dest file " + (root / "mosquitto.log").string() + "\nlog_type all\n";
  conf += "listener " + std::to_string(port_) + " 127.0.0.1\n";
  if (options.tls) {
    make_test_ca(root);
    tls_port_ = free_port();
    conf += "listener " + std::to_string(tls_port_) + " 127.0.0.1\n";
    conf += "cafile " + (root / "ca.pem").string() + "\n";
    conf += "certfile " + (root / "server.pem").string() + "\n";
    conf += "keyfile " + (root / "server.key").string() + "\n";
  }
  if (options.user) {
    // -c creates the file and -b takes the password from the command line instead of prompting for
    // it.
    if (run({"mosquitto_passwd", "-c", "-b", (root / "passwords").string(), options.user->first, options.user->second},
            root / "passwd.log") != 0)
      throw std::runtime_error("mosquitto_passwd failed: " + read_file(root / "passwd.log"));
    conf += "allow_anonymous false\npassword_file " + (root / "passwords").string() + "\n";
  } else {
    conf += "allow_anonymous true\n";
  }
  write_file(root / "mosquitto.conf", conf, 0600);

  SpawnOptions spawn;
  spawn.output = root / "mosquitto.out";
  daemon_ = Child({"mosquitto", "-c", (root / "mosquitto.conf").string()}, spawn);
  // tls_port_ is still 0 without TLS, which skips the second wait.
  if (!wait_for_port(port_, std::chrono::seconds(20)) || (tls_port_ && !wait_for_port(tls_port_, std::chrono::seconds(20))))
    throw std::runtime_error("mosquitto did not start: " + read_file(root / "mosquitto.out") + log());
}

MosquittoBroker::~MosquittoBroker() { daemon_.stop(); }

std::string MosquittoBroker::log() const { return read_file(dir_.path() / "mosquitto.log"); }

// Owned by the Subscriber and kept on the heap, as its address is handed to libmosquitto for the
// callbacks. The mutex guards `messages` and `subscribed`; `filter` is set before the network
// thread starts and then only read.
struct Subscriber::State {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<ReceivedMessage> messages;
  bool subscribed = false;
  std::string filter;
};

Subscriber::Subscriber(std::uint16_t port, const std::string& filter,
                       std::optional<std::pair<std::string, std::string>> user)
    : state_(new State) {
  mosquitto_lib_init();
  state_->filter = filter;
  // With a null id the library makes one up, so several subscribers can be connected at once. This
  // requires the clean session asked for by `true`.
  client_ = mosquitto_new(nullptr, true, state_);
  if (user) mosquitto_username_pw_set(client_, user->first.c_str(), user->second.c_str());
  // Subscribing from this callback also covers a reconnect, after which a clean session has no
  // subscriptions left. If the broker refuses the login, nothing is subscribed and the constructor
  // runs into its time-out.
  mosquitto_connect_callback_set(client_, [](struct mosquitto* m, void* obj, int rc) {
    auto* s = static_cast<State*>(obj);
    if (rc == 0) mosquitto_subscribe(m, nullptr, s->filter.c_str(), 2);
  });
  mosquitto_subscribe_callback_set(client_, [](struct mosquitto*, void* obj, int, int, const int*) {
    auto* s = static_cast<State*>(obj);
    std::lock_guard lock(s->mutex);
    s->subscribed = true;
    s->changed.notify_all();
  });
  mosquitto_message_callback_set(client_, [](struct mosquitto*, void* obj, const struct mosquitto_message* m) {
    auto* s = static_cast<State*>(obj);
    std::lock_guard lock(s->mutex);
    // The message belongs to the library and is gone after the callback, so it is copied. Using
    // the length keeps zero bytes in the payload.
    s->messages.push_back({m->topic, std::string(static_cast<const char*>(m->payload), m->payloadlen), m->qos,
                           m->retain});
    s->changed.notify_all();
  });
  if (mosquitto_connect(client_, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS)
    throw std::runtime_error("subscriber cannot connect");
  mosquitto_loop_start(client_);
  std::unique_lock lock(state_->mutex);
  // The predicate also covers an acknowledgement that arrived before this thread took the lock.
  if (!state_->changed.wait_for(lock, std::chrono::seconds(20), [&] { return state_->subscribed; }))
    throw std::runtime_error("subscriber not subscribed");
}

// The order matters: disconnecting lets the network thread end, loop_stop() joins it, and only
// then can the client and the state its callbacks use be freed.
Subscriber::~Subscriber() {
  mosquitto_disconnect(client_);
  mosquitto_loop_stop(client_, false);
  mosquitto_destroy(client_);
  delete state_;
}

// `count` is a total since construction, since messages are never removed: after two have arrived,
// waiting for one more takes a count of 3. The result holds everything so far, which may be more
// than `count`, or fewer after a time-out.
std::vector<ReceivedMessage> Subscriber::wait_for(std::size_t count, std::chrono::seconds timeout) {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait_for(lock, timeout, [&] { return state_->messages.size() >= count; });
  return state_->messages;
}

}  // namespace vellanes::test_peers
