// publish_messages: one broker connection per call, driven by a connection
// thread of its own (libmosquitto's loop, polled by hand, never reconnecting).
#include <openssl/err.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <mosquitto.h>

#include "commands/mqtt/broker_url.hpp"
#include "commands/mqtt/mqtt.hpp"
#include "commands/mqtt/output.hpp"

namespace vellanes::commands::mqtt {

// ---- lines ----------------------------------------------------------------

namespace {
std::mutex& sink_mutex() {
  static std::mutex m;
  return m;
}
LineSink& sink() {
  static LineSink s;
  return s;
}
}  // namespace

void set_line_sink(LineSink new_sink) {
  std::lock_guard lock(sink_mutex());
  sink() = std::move(new_sink);
}

void write_line(Stream stream, std::string_view line) {
  std::lock_guard lock(sink_mutex());
  if (sink()) {
    sink()(stream, line);
    return;
  }
  FILE* out = stream == Stream::Out ? stdout : stderr;
  std::fwrite(line.data(), 1, line.size(), out);
  std::fputc('\n', out);
  std::fflush(out);
}

// ---- client identifier ----------------------------------------------------

std::string mqtt_client_id() {
  // Two calls in the same millisecond must not share an identifier (the
  // broker would drop the older connection), so the time part only grows.
  static std::atomic<long long> last{-1};
  long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  if (now < 0) now = 0;
  long long previous = last.load();
  long long chosen;
  do {
    chosen = std::max(now, previous + 1);
  } while (!last.compare_exchange_weak(previous, chosen));
  return fmt::format("vellanes-{}-{}", static_cast<long long>(getpid()), chosen);
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxPacketSize = 262144;
constexpr int kKeepAliveSeconds = 30;
constexpr auto kConnAckTimeout = std::chrono::seconds(5);
constexpr auto kAckTimeout = std::chrono::seconds(10);
constexpr auto kTaskEndTimeout = std::chrono::seconds(3);
constexpr int kPollMs = 10;
constexpr const char* kEventLoopGone = "Failed to send mqtt requests to eventloop";
constexpr const char* kEventLoopFailed = "EventLoop failed during publishing";

enum class ConnAck { Waiting, Received, SenderGone };

struct Request {
  bool disconnect = false;
  std::string payload;
};

// What the routine and its connection thread share; made anew for each call.
struct Shared {
  // QoS 1/2 publications whose final acknowledgement has not arrived.
  std::atomic<std::uint64_t> pending_acks{0};
  // QoS 0 publications not yet written to the connection.
  std::atomic<std::uint64_t> pending_sends{0};
  std::atomic<bool> connection_failed{false};
  // The routine no longer waits for the thread: it ends at once, quietly.
  std::atomic<bool> released{false};

  std::mutex mutex;
  std::condition_variable changed;  // acknowledgements, the CONNACK, the thread's end
  ConnAck connack = ConnAck::Waiting;
  bool task_ended = false;

  // The bounded request queue between the routine and the connection.
  std::deque<Request> queue;
  std::size_t capacity = 50;
  bool queue_closed = false;
  std::condition_variable room;
};

void wake_all(Shared& shared) {
  std::lock_guard lock(shared.mutex);
  shared.changed.notify_all();
}

// Subtracts one unless the counter is already 0; true when it was above 0.
bool decrement(std::atomic<std::uint64_t>& counter) {
  std::uint64_t value = counter.load();
  while (value > 0 && !counter.compare_exchange_weak(value, value - 1)) {
  }
  return value > 0;
}

struct ConnectionConfig {
  std::string client_id;
  std::string host;
  std::uint16_t port = 1883;
  bool tls = false;
  std::string ca_file;
  std::optional<std::pair<std::string, std::string>> credentials;
  std::string topic;
  int qos = 0;
  bool retain = false;
  int inflight = 20;
};

struct TaskContext {
  std::shared_ptr<Shared> shared;
  int qos = 0;
  std::string error;           // the first failure seen inside a callback
  std::string last_log_error;  // libmosquitto's last error-level log line (TLS details)
  bool disconnected_cleanly = false;
};

std::string describe(int rc, int saved_errno, const TaskContext& ctx) {
  std::string text = rc == MOSQ_ERR_ERRNO ? std::strerror(saved_errno) : mosquitto_strerror(rc);
  if (rc == MOSQ_ERR_TLS && !ctx.last_log_error.empty()) text += " (" + ctx.last_log_error + ")";
  return text;
}

std::size_t publish_packet_size(std::size_t topic, std::size_t payload, int qos) {
  std::size_t remaining = 2 + topic + (qos > 0 ? 2 : 0) + payload;
  std::size_t length_bytes = remaining < 128 ? 1 : remaining < 16384 ? 2 : remaining < 2097152 ? 3 : 4;
  return 1 + length_bytes + remaining;
}

void on_connect(struct mosquitto*, void* obj, int rc) {
  auto* ctx = static_cast<TaskContext*>(obj);
  if (rc != 0) {
    // A refused CONNACK is a failure of the connection, not a CONNACK.
    if (ctx->error.empty()) ctx->error = mosquitto_connack_string(rc);
    return;
  }
  Shared& shared = *ctx->shared;
  std::lock_guard lock(shared.mutex);
  if (shared.connack != ConnAck::Waiting) return;
  write_line(Stream::Out, "MQTT: Connected (ConnAck)");
  shared.connack = ConnAck::Received;
  shared.changed.notify_all();
}

void on_publish(struct mosquitto*, void* obj, int) {
  // At QoS 1 this is the PUBACK, at QoS 2 the PUBCOMP, at QoS 0 the moment
  // the PUBLISH went out.
  auto* ctx = static_cast<TaskContext*>(obj);
  auto& counter = ctx->qos > 0 ? ctx->shared->pending_acks : ctx->shared->pending_sends;
  if (decrement(counter)) wake_all(*ctx->shared);
}

void on_disconnect(struct mosquitto*, void* obj, int rc) {
  auto* ctx = static_cast<TaskContext*>(obj);
  if (rc == 0) ctx->disconnected_cleanly = true;
}

void on_message(struct mosquitto*, void* obj, const struct mosquitto_message* message) {
  auto* ctx = static_cast<TaskContext*>(obj);
  std::size_t size = publish_packet_size(message->topic ? std::strlen(message->topic) : 0,
                                         static_cast<std::size_t>(message->payloadlen), message->qos);
  if (size > kMaxPacketSize && ctx->error.empty())
    ctx->error = fmt::format("Incoming packet of {} bytes exceeds the limit of {} bytes", size, kMaxPacketSize);
}

void on_log(struct mosquitto*, void* obj, int level, const char* text) {
  if ((level & MOSQ_LOG_ERR) && text != nullptr) static_cast<TaskContext*>(obj)->last_log_error = text;
}

void run_connection_task(std::shared_ptr<Shared> shared, ConnectionConfig cfg) {
  TaskContext ctx;
  ctx.shared = shared;
  ctx.qos = cfg.qos;

  auto finish = [&](const std::optional<std::string>& error) {
    if (error) {
      if (!shared->released) write_line(Stream::Err, "MQTT EventLoop error: " + *error);
      shared->connection_failed = true;
    }
    std::lock_guard lock(shared->mutex);
    shared->queue_closed = true;
    shared->queue.clear();
    if (shared->connack == ConnAck::Waiting) shared->connack = ConnAck::SenderGone;
    shared->task_ended = true;
    // Also wakes an acknowledgement wait, which then ends at once.
    shared->changed.notify_all();
    shared->room.notify_all();
  };

  struct mosquitto* m = mosquitto_new(cfg.client_id.c_str(), true, &ctx);
  if (m == nullptr) {
    finish(std::string(std::strerror(errno)));
    return;
  }
  std::unique_ptr<struct mosquitto, void (*)(struct mosquitto*)> owner(m, mosquitto_destroy);
  mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  mosquitto_max_inflight_messages_set(m, static_cast<unsigned>(cfg.inflight));
  mosquitto_connect_callback_set(m, on_connect);
  mosquitto_publish_callback_set(m, on_publish);
  mosquitto_disconnect_callback_set(m, on_disconnect);
  mosquitto_message_callback_set(m, on_message);
  mosquitto_log_callback_set(m, on_log);

  int rc = MOSQ_ERR_SUCCESS;
  if (cfg.tls) {
    rc = mosquitto_tls_set(m, cfg.ca_file.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_tls_opts_set(m, 1, nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) {
      finish(describe(rc, errno, ctx));
      return;
    }
  }
  if (cfg.credentials) {
    rc = mosquitto_username_pw_set(m, cfg.credentials->first.c_str(), cfg.credentials->second.c_str());
    if (rc != MOSQ_ERR_SUCCESS) {
      finish(describe(rc, errno, ctx));
      return;
    }
  }
  errno = 0;
  rc = mosquitto_connect_async(m, cfg.host.c_str(), cfg.port, kKeepAliveSeconds);
  if (rc != MOSQ_ERR_SUCCESS) {
    finish(describe(rc, errno, ctx));
    return;
  }

  while (true) {
    if (shared->released) {
      finish(std::nullopt);
      return;
    }
    std::deque<Request> batch;
    {
      std::lock_guard lock(shared->mutex);
      batch.swap(shared->queue);
      shared->room.notify_all();
    }
    for (auto& request : batch) {
      if (request.disconnect) {
        mosquitto_disconnect(m);
        continue;
      }
      std::size_t size = publish_packet_size(cfg.topic.size(), request.payload.size(), cfg.qos);
      if (size > kMaxPacketSize) {
        finish(fmt::format("Outgoing packet of {} bytes exceeds the limit of {} bytes", size, kMaxPacketSize));
        return;
      }
      rc = mosquitto_publish(m, nullptr, cfg.topic.c_str(), static_cast<int>(request.payload.size()),
                             request.payload.data(), cfg.qos, cfg.retain);
      if (rc != MOSQ_ERR_SUCCESS) {
        finish(ctx.error.empty() ? describe(rc, errno, ctx) : ctx.error);
        return;
      }
    }
    if (ctx.disconnected_cleanly) {
      finish(std::nullopt);
      return;
    }
    errno = 0;
    rc = mosquitto_loop(m, kPollMs, 1);
    int saved_errno = errno;
    if (ctx.disconnected_cleanly) {
      // Our own DISCONNECT went out and the client closed the connection.
      finish(std::nullopt);
      return;
    }
    if (!ctx.error.empty()) {
      finish(ctx.error);
      return;
    }
    if (rc != MOSQ_ERR_SUCCESS) {
      finish(describe(rc, saved_errno, ctx));
      return;
    }
  }
}

Status enqueue(Shared& shared, Request request) {
  std::unique_lock lock(shared.mutex);
  shared.room.wait(lock, [&] { return shared.queue_closed || shared.queue.size() < shared.capacity; });
  if (shared.queue_closed) return fail(kEventLoopGone);
  shared.queue.push_back(std::move(request));
  return success();
}

// The trust store of the platform: OpenSSL's default certificate file
// (SSL_CERT_FILE when set). It must be readable and hold a certificate.
Result<std::string> platform_root_store() {
  const char* from_env = std::getenv(X509_get_default_cert_file_env());
  std::string path = (from_env != nullptr && *from_env != '\0') ? from_env : X509_get_default_cert_file();
  X509_STORE* store = X509_STORE_new();
  if (store == nullptr) return fail("Cannot create a certificate store for TLS");
  ERR_clear_error();
  int loaded = X509_STORE_load_file(store, path.c_str());
  int count = loaded == 1 ? sk_X509_OBJECT_num(X509_STORE_get0_objects(store)) : 0;
  X509_STORE_free(store);
  if (loaded != 1) {
    char reason[256] = "unreadable";
    if (unsigned long e = ERR_get_error()) ERR_error_string_n(e, reason, sizeof reason);
    ERR_clear_error();
    return fail(fmt::format("Failed to load the platform's root certificates from '{}': {}", path, reason));
  }
  if (count == 0) return fail(fmt::format("No root certificates found in '{}'", path));
  return path;
}

void library_init() {
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

}  // namespace

Status publish_messages(const std::string& broker_url, const std::string& topic,
                        const std::vector<std::string>& messages, std::uint8_t qos, bool retain,
                        const std::optional<Auth>& auth, std::optional<std::uint64_t> pause_ms) {
  const std::size_t n = messages.size();
  if (n == 0) return success();

  auto parsed = parse_broker_url(broker_url);
  if (!parsed) return fail("Invalid broker URL: " + parsed.error());
  const BrokerUrl& url = parsed.value();
  if (!url.host) return fail("Broker URL must include host");

  ConnectionConfig cfg;
  cfg.client_id = mqtt_client_id();
  cfg.host = connect_host(url);
  cfg.port = broker_port(url);
  cfg.topic = topic;
  cfg.retain = retain;
  cfg.inflight = static_cast<int>(std::clamp<std::size_t>(n, 20, 50));
  if (auth && auth->username && auth->password) cfg.credentials.emplace(*auth->username, *auth->password);
  if (uses_tls(url)) {
    auto store = platform_root_store();
    if (!store) return fail(store.error());
    cfg.tls = true;
    cfg.ca_file = store.value();
  }
  const int level = qos == 0 ? 0 : qos == 2 ? 2 : 1;
  cfg.qos = level;

  library_init();
  auto shared = std::make_shared<Shared>();
  shared->capacity = std::clamp<std::size_t>(n, 50, 200);
  try {
    std::thread(run_connection_task, shared, cfg).detach();
  } catch (const std::system_error& e) {
    return fail(fmt::format("Cannot start the MQTT connection: {}", e.what()));
  }

  {
    std::unique_lock lock(shared->mutex);
    bool answered =
        shared->changed.wait_for(lock, kConnAckTimeout, [&] { return shared->connack != ConnAck::Waiting; });
    if (!answered || shared->connack == ConnAck::SenderGone) {
      shared->released = true;
      return fail(answered ? "Connection task finished before ConnAck" : "Timed out waiting for ConnAck from broker");
    }
  }

  std::uint64_t pause = pause_ms.value_or(100);
  if (level == 0) pause = std::min<std::uint64_t>(pause, 50);
  // At QoS 0 the count is of messages not yet written out: a connection that
  // fails before the last of them went out is a failure of the call.
  auto& pending = level > 0 ? shared->pending_acks : shared->pending_sends;
  const bool has_wildcard = topic.find_first_of("+#") != std::string::npos;

  std::vector<std::string> errors;
  bool loop_failed = false;
  for (std::size_t i = 1; i <= n; ++i) {
    ++pending;
    Status queued = has_wildcard ? Status(fail(kEventLoopGone)) : enqueue(*shared, Request{false, messages[i - 1]});
    if (queued) {
      write_line(Stream::Out, fmt::format("MQTT: Enqueued message {}/{}", i, n));
    } else {
      if (decrement(pending)) wake_all(*shared);
      std::string text = fmt::format("Message {} enqueue failed: {}", i, queued.error());
      write_line(Stream::Err, "MQTT: " + text);
      errors.push_back(std::move(text));
    }
    if (pause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    if (shared->connection_failed) {
      errors.emplace_back(kEventLoopFailed);
      loop_failed = true;
      break;
    }
  }

  {
    std::unique_lock lock(shared->mutex);
    bool settled = shared->changed.wait_for(lock, kAckTimeout,
                                            [&] { return pending.load() == 0 || shared->connection_failed.load(); });
    if (!settled) {
      errors.emplace_back(level > 0 ? "Timed out waiting for MQTT acknowledgements"
                                    : "Timed out waiting for MQTT messages to be sent");
    } else if (!loop_failed && shared->connection_failed && pending.load() > 0) {
      // The connection failed while messages were still unconfirmed.
      errors.emplace_back(kEventLoopFailed);
    }
  }

  if (Status sent = enqueue(*shared, Request{true, {}}); !sent)
    write_line(Stream::Err, "MQTT: Failed to send Disconnect: " + sent.error());

  {
    std::unique_lock lock(shared->mutex);
    if (!shared->changed.wait_for(lock, kTaskEndTimeout, [&] { return shared->task_ended; }))
      shared->released = true;
  }

  if (errors.empty()) {
    write_line(Stream::Out, fmt::format("MQTT: Successfully published all {} messages", n));
    return success();
  }
  std::string list;
  for (std::size_t i = 0; i < errors.size(); ++i) list += (i ? "; " : "") + errors[i];
  return fail(fmt::format("Failed to publish {} message(s): {}", errors.size(), list));
}

Status send_mqtt_message(const std::string& broker_url, const std::string& topic, const std::string& message,
                         std::uint8_t qos, bool retain, const std::optional<Auth>& auth) {
  return publish_messages(broker_url, topic, {message}, qos, retain, auth, 100);
}

Status send_mqtt_messages_batch(const std::string& broker_url, const std::string& topic,
                                const std::vector<std::string>& messages, std::uint8_t qos, bool retain,
                                const std::optional<Auth>& auth, std::optional<std::uint64_t> delay_ms) {
  return publish_messages(broker_url, topic, messages, qos, retain, auth, delay_ms);
}

}  // namespace vellanes::commands::mqtt
