// publish_messages against a real mosquitto broker and against fake brokers
// that fail on purpose. Every peer listens on 127.0.0.1 only.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands/mqtt/mqtt.hpp"
#include "commands/mqtt/output.hpp"
#include "tests/peers/fake_broker.hpp"
#include "tests/peers/mosquitto.hpp"

namespace vellanes::commands::mqtt {
namespace {

using test_peers::FakeBehaviour;
using test_peers::FakeBroker;
using test_peers::MosquittoBroker;
using test_peers::Subscriber;
using namespace std::chrono_literals;

// Takes the "MQTT: ..." lines while it lives.
class Lines {
 public:
  // The sink captures this, so the object has to stay at one address and outlive every line it is
  // handed.
  Lines() {
    // The mutex guards both lists because lines may arrive on one thread while a test reads them
    // on another.
    set_line_sink([this](Stream s, std::string_view line) {
      std::lock_guard lock(mutex_);
      (s == Stream::Out ? out_ : err_).emplace_back(line);
    });
  }
  // An empty function takes the sink's place, so no later line is written into a destroyed object.
  ~Lines() { set_line_sink({}); }
  // Returns a copy made under the lock, so the caller can compare it while further lines still
  // arrive.
  std::vector<std::string> out() const {
    std::lock_guard lock(mutex_);
    return out_;
  }
  std::vector<std::string> err() const {
    std::lock_guard lock(mutex_);
    return err_;
  }
  // Searches both streams for a substring, so a negative check with it covers ordinary lines and
  // error lines alike.
  bool any_contains(std::string_view text) const {
    std::lock_guard lock(mutex_);
    for (const auto* list : {&out_, &err_})
      for (const auto& l : *list)
        if (l.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  // Mutable so that the const readers above can lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> out_, err_;
};

std::string url(std::uint16_t port, const char* scheme = "mqtt") {
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(port);
}

// The steady clock does not jump when the system time is set, so the pause bounds hold.
double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One mosquitto process serves the whole suite, so each test publishes under topics of its own.
// With shared topics, one test's messages, above all retained ones, could reach the subscriber of
// another.
class MqttBroker : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { broker_ = new MosquittoBroker(); }
  static void TearDownTestSuite() {
    delete broker_;
    broker_ = nullptr;
  }
  static MosquittoBroker* broker_;
};
MosquittoBroker* MqttBroker::broker_ = nullptr;

TEST_F(MqttBroker, FiveMessagesArriveInOrderAndByteForByte) {
  // Subscribed before anything is sent: a broker passes a message that is not retained only to the
  // subscriptions it has at that moment.
  Subscriber subscriber(broker_->port(), "vellanes/order");
  // The payloads cover non-ASCII text, a NUL byte and a body above 64 KiB. The explicit length 10
  // (3 + 1 + 6) matters, because a string built from the bare literal would end at the NUL.
  const std::vector<std::string> messages = {
      R"({"ticket":1,"title":"Éclair ✓"})", "two", std::string("nul\0inside", 10), std::string(70000, 'x'), "five"};
  Lines lines;
  auto status = send_mqtt_messages_batch(url(broker_->port()), "vellanes/order", messages, 1, false, {}, 0);
  ASSERT_TRUE(status.ok()) << status.error();

  auto received = subscriber.wait_for(5, 20s);
  ASSERT_EQ(received.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    // String equality compares length and bytes, so a payload cut at its NUL would fail here.
    EXPECT_EQ(received[i].payload, messages[i]) << i;
    EXPECT_EQ(received[i].qos, 1);
    EXPECT_FALSE(received[i].retain);
  }
  // The whole list is compared, so an extra, missing or reordered line fails too. Message numbers
  // count from 1.
  EXPECT_EQ(lines.out(), (std::vector<std::string>{
                             "MQTT: Connected (ConnAck)",
                             "MQTT: Enqueued message 1/5",
                             "MQTT: Enqueued message 2/5",
                             "MQTT: Enqueued message 3/5",
                             "MQTT: Enqueued message 4/5",
                             "MQTT: Enqueued message 5/5",
                             "MQTT: Successfully published all 5 messages",
                         }));
  // The text after << is evaluated only when the check fails, that is when err() has a first
  // element to show.
  EXPECT_TRUE(lines.err().empty()) << lines.err().front();
}

TEST_F(MqttBroker, TheQosNumberSelectsTheLevel) {
  // Each pair is the number passed and the level expected. 0, 1 and 2 stand for themselves, while
  // the samples above 2, up to the uint8_t maximum 255, fall back to 1.
  const std::vector<std::pair<int, int>> cases = {{0, 0}, {1, 1}, {2, 2}, {3, 1}, {7, 1}, {255, 1}};
  for (auto [number, level] : cases) {
    // A topic per number keeps a late delivery of one case out of the next.
    std::string topic = "vellanes/qos/" + std::to_string(number);
    Subscriber subscriber(broker_->port(), topic);
    auto status = publish_messages(url(broker_->port()), topic, {"a", "b"}, static_cast<std::uint8_t>(number),
                                   false, {}, 0);
    ASSERT_TRUE(status.ok()) << number << ": " << status.error();
    auto received = subscriber.wait_for(2, 20s);
    ASSERT_EQ(received.size(), 2u) << number;
    EXPECT_EQ(received[0].payload, "a");
    EXPECT_EQ(received[1].payload, "b");
    // A broker delivers at the lower of the publishing and the subscribed level, so seeing 2 here
    // also depends on the subscriber having asked for 2.
    EXPECT_EQ(received[0].qos, level) << number;
  }
}

TEST_F(MqttBroker, RetainedMessagesReachLaterSubscribers) {
  // A broker keeps one retained message per topic, so "last" replaces "old".
  auto status = publish_messages(url(broker_->port()), "vellanes/retained", {"old", "last"}, 1, true, {}, 0);
  ASSERT_TRUE(status.ok()) << status.error();
  // Opened only after the publishing has ended, so what arrives can come only from the broker's
  // retained copy.
  Subscriber late(broker_->port(), "vellanes/retained");
  auto received = late.wait_for(1, 20s);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].payload, "last");
  // The flag is set on a stored message sent to a new subscription, unlike the live deliveries of
  // the order test.
  EXPECT_TRUE(received[0].retain);
}

TEST_F(MqttBroker, PausesFollowEveryMessage) {
  // Lower bounds only: a pause is never shorter than asked.
  auto start = std::chrono::steady_clock::now();
  // Three pauses of 300 ms make 0.9 s. Pausing only between messages would give 0.6 s and fail, so
  // the last message has its pause too.
  ASSERT_TRUE(publish_messages(url(broker_->port()), "vellanes/pace", {"1", "2", "3"}, 1, false, {}, 300).ok());
  EXPECT_GE(seconds_since(start), 0.9);

  start = std::chrono::steady_clock::now();
  ASSERT_TRUE(publish_messages(url(broker_->port()), "vellanes/pace", {"1", "2", "3"}, 1, false, {}, std::nullopt).ok());
  EXPECT_GE(seconds_since(start), 0.3);  // 100 ms when no pause is given

  start = std::chrono::steady_clock::now();
  // The single-message call takes no pause argument and still waits the default 100 ms after its
  // one message.
  ASSERT_TRUE(send_mqtt_message(url(broker_->port()), "vellanes/pace", "one", 1, false, {}).ok());
  EXPECT_GE(seconds_since(start), 0.1);

  // At QoS 0 a pause is at most 50 ms: two 5-second pauses would take 10 s.
  start = std::chrono::steady_clock::now();
  ASSERT_TRUE(publish_messages(url(broker_->port()), "vellanes/pace", {"1", "2"}, 0, false, {}, 5000).ok());
  EXPECT_LT(seconds_since(start), 9.0);
}

TEST_F(MqttBroker, AWildcardTopicFailsEveryMessageWithoutWaiting) {
  Lines lines;
  auto start = std::chrono::steady_clock::now();
  // Wildcards belong in subscriptions, not in publish topics, so each message is turned down as it
  // is enqueued. With nothing accepted, there is no acknowledgement to wait for even at QoS 1.
  auto status = publish_messages(url(broker_->port()), "a/+/b", {"x", "y", "z"}, 1, false, {}, 0);
  ASSERT_FALSE(status.ok());
  const std::string reason = "Failed to send mqtt requests to eventloop";
  // One failed message does not stop the next: the reasons are collected, joined with "; " and
  // counted at the front.
  EXPECT_EQ(status.error(), "Failed to publish 3 message(s): Message 1 enqueue failed: " + reason +
                                "; Message 2 enqueue failed: " + reason + "; Message 3 enqueue failed: " + reason);
  EXPECT_LT(seconds_since(start), 9.0);  // far below the 10-second acknowledgement bound
  EXPECT_EQ(lines.err(), (std::vector<std::string>{"MQTT: Message 1 enqueue failed: " + reason,
                                                   "MQTT: Message 2 enqueue failed: " + reason,
                                                   "MQTT: Message 3 enqueue failed: " + reason}));
  // The other wildcard at QoS 0 gives the same text, so the refusal does not depend on the level.
  EXPECT_EQ(publish_messages(url(broker_->port()), "a/#", {"x"}, 0, false, {}, 0).error(),
            "Failed to publish 1 message(s): Message 1 enqueue failed: " + reason);
}

TEST_F(MqttBroker, APacketAboveTheLimitStopsThePublishing) {
  Subscriber subscriber(broker_->port(), "vellanes/big");
  Lines lines;
  // The 200 ms pauses let "small" leave first and let the failure of the second message show
  // before the third is reached.
  auto status = publish_messages(url(broker_->port()), "vellanes/big",
                                 {"small", std::string(262144, 'b'), "never"}, 1, false, {}, 200);
  ASSERT_FALSE(status.ok());
  // The lost connection counts as one failure, although two of the three messages were not
  // delivered.
  EXPECT_EQ(status.error(), "Failed to publish 1 message(s): EventLoop failed during publishing");
  auto received = subscriber.wait_for(1, 20s);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].payload, "small");
  // The payload's 262144 bytes grow by 2 + 12 for the topic and its length, 2 for the packet
  // identifier and 4 for the fixed header, which makes 262164. A topic of another length changes
  // this number.
  EXPECT_TRUE(lines.any_contains("MQTT EventLoop error: Outgoing packet of 262164 bytes exceeds the limit of 262144 bytes"));
  EXPECT_FALSE(lines.any_contains("Enqueued message 3/3"));
}

TEST_F(MqttBroker, OverlappingCallsUseTheirOwnConnections) {
  // The # wildcard lets one subscriber collect the topics 0 to 3 of all four threads.
  Subscriber subscriber(broker_->port(), "vellanes/overlap/#");
  std::vector<std::thread> threads;
  // Sized before the threads start: each thread writes only its own element, so no lock is needed
  // and nothing is reallocated.
  std::vector<std::string> results(4);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Three pauses of 200 ms keep each call busy for at least 0.6 s, so the four overlap.
      auto s = publish_messages(url(broker_->port()), "vellanes/overlap/" + std::to_string(t), {"1", "2", "3"}, 1,
                                false, {}, 200);
      results[t] = s.ok() ? "ok" : s.error();
    });
  // Joining first makes the results complete and safe to read without a lock.
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, "ok");
  // Four threads with three messages each make 12.
  EXPECT_EQ(subscriber.wait_for(12, 20s).size(), 12u);
}

TEST(MqttAuthBroker, AdmitsOnlyWithTheCredentialsOfAuth) {
  const std::string password = "pa55-Wörd";
  MosquittoBroker broker({std::pair<std::string, std::string>{"printer", password}, false});
  // The subscriber logs in as well, since this broker turns away clients without credentials.
  Subscriber subscriber(broker.port(), "vellanes/auth", std::pair<std::string, std::string>{"printer", password});
  // Created before the first call, so the password check near the end covers the lines of every
  // attempt.
  Lines lines;

  auto ok = publish_messages(url(broker.port()), "vellanes/auth", {"in"}, 1, false, Auth{"printer", password}, 0);
  EXPECT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(subscriber.wait_for(1, 20s).size(), 1u);

  const std::vector<std::optional<Auth>> refused = {
      std::nullopt,
      Auth{"printer", std::nullopt},                // one text absent: no credentials at all
      Auth{std::nullopt, password},
      Auth{"printer", "wrong"},
      Auth{"", ""},                                 // sent, as two empty texts, and refused
  };
  for (const auto& auth : refused) {
    auto status = publish_messages(url(broker.port()), "vellanes/auth", {"out"}, 1, false, auth, 0);
    ASSERT_FALSE(status.ok());
    // The returned error does not tell why the broker refused. The reason appears only in the
    // printed line checked below.
    EXPECT_EQ(status.error(), "Connection task finished before ConnAck");
  }
  // Credentials written into the URL are not used.
  auto in_url = publish_messages("mqtt://printer:" + password + "@127.0.0.1:" + std::to_string(broker.port()),
                                 "vellanes/auth", {"out"}, 1, false, {}, 0);
  EXPECT_EQ(in_url.error(), "Connection task finished before ConnAck");

  EXPECT_TRUE(lines.any_contains("MQTT EventLoop error: Connection Refused: not authorised."));
  EXPECT_FALSE(lines.any_contains(password));
  // Asks for a second message on purpose: the wait runs its full second, and the count staying at
  // 1 shows that none of the six refused "out" messages got through.
  EXPECT_EQ(subscriber.wait_for(2, 1s).size(), 1u);
}

TEST(MqttTlsBroker, MqttsTrustsTheSystemStoreAndNothingElse) {
  MosquittoBroker broker({std::nullopt, true});
  // Reads over the plain port, while the publishers below use tls_port(), so the subscriber does
  // not depend on the certificate store.
  Subscriber subscriber(broker.port(), "vellanes/tls");

  // The test CA as the platform's store.
  setenv("SSL_CERT_FILE", broker.ca_file().c_str(), 1);
  // The three schemes are synonyms for TLS. Each sends its own name as the payload.
  for (const char* scheme : {"mqtts", "ssl", "tls"}) {
    auto status = publish_messages(url(broker.tls_port(), scheme), "vellanes/tls", {scheme}, 1, false, {}, 0);
    EXPECT_TRUE(status.ok()) << scheme << ": " << status.error() << "\n" << broker.log();
  }
  // The same broker reached by host name instead of by address.
  auto by_name = publish_messages("mqtts://localhost:" + std::to_string(broker.tls_port()), "vellanes/tls",
                                  {"localhost"}, 1, false, {}, 0);
  EXPECT_TRUE(by_name.ok()) << by_name.error();
  // Three schemes and one host name make four messages.
  EXPECT_EQ(subscriber.wait_for(4, 20s).size(), 4u);

  // The real system roots do not know the test CA.
  unsetenv("SSL_CERT_FILE");
  {
    Lines lines;
    auto status = publish_messages(url(broker.tls_port(), "mqtts"), "vellanes/tls", {"x"}, 1, false, {}, 0);
    EXPECT_EQ(status.error(), "Connection task finished before ConnAck");
    // Only the prefix is compared, which leaves the wording of the TLS failure open.
    EXPECT_TRUE(lines.any_contains("MQTT EventLoop error: ")) << broker.log();
  }

  // A store that cannot be read: an error, no connection, nothing printed.
  setenv("SSL_CERT_FILE", "/nonexistent/vellanes-roots.pem", 1);
  {
    Lines lines;
    auto status = publish_messages(url(broker.tls_port(), "mqtts"), "vellanes/tls", {"x"}, 1, false, {}, 0);
    ASSERT_FALSE(status.ok());
    // rfind with position 0 can match only at the start, so the result 0 means "starts with" and
    // leaves the rest of the text free.
    EXPECT_EQ(status.error().rfind("Failed to load the platform's root certificates from "
                                   "'/nonexistent/vellanes-roots.pem'",
                                   0),
              0u)
        << status.error();
    EXPECT_TRUE(lines.out().empty());
    EXPECT_TRUE(lines.err().empty());
  }
  // The environment belongs to the whole process, so a leftover value would reach the tests that
  // run later.
  unsetenv("SSL_CERT_FILE");
}

TEST(MqttFailingBroker, AClosedPortEndsTheTaskBeforeConnAck) {
  Lines lines;
  // Nothing listens on the port, so the connection attempt is refused at once and no time-out is
  // involved.
  auto status = publish_messages(url(test_peers::free_port()), "t", {"x"}, 1, false, {}, 0);
  EXPECT_EQ(status.error(), "Connection task finished before ConnAck");
  EXPECT_EQ(lines.err(), std::vector<std::string>{"MQTT EventLoop error: Connection refused"});
  EXPECT_TRUE(lines.out().empty());
}

TEST(MqttFailingBroker, ASilentListenerTimesOutWaitingForConnAck) {
  FakeBroker fake(FakeBehaviour::Silent);
  Lines lines;
  // The connection is accepted but no answer comes, so the error differs from that of a connection
  // that ends early.
  auto status = publish_messages(url(fake.port()), "t", {"x"}, 1, false, {}, 0);
  EXPECT_EQ(status.error(), "Timed out waiting for ConnAck from broker");
  EXPECT_TRUE(lines.out().empty());
}

TEST(MqttFailingBroker, ARefusedConnAckIsAnError) {
  FakeBroker fake(FakeBehaviour::RefuseConnAck);
  Lines lines;
  auto status = publish_messages(url(fake.port()), "t", {"x"}, 1, false, {}, 0);
  // The same error as for a closed port; only the printed line tells the two cases apart.
  EXPECT_EQ(status.error(), "Connection task finished before ConnAck");
  EXPECT_EQ(lines.err(), std::vector<std::string>{"MQTT EventLoop error: Connection Refused: not authorised."});
  EXPECT_TRUE(lines.out().empty());
}

TEST(MqttFailingBroker, MissingAcknowledgementsTimeOut) {
  FakeBroker fake(FakeBehaviour::NoPubAck);
  Lines lines;
  auto status = publish_messages(url(fake.port()), "t", {"x", "y"}, 1, false, {}, 0);
  // The time-out is one failure for the whole batch, not one for each of the two unacknowledged
  // messages.
  EXPECT_EQ(status.error(), "Failed to publish 1 message(s): Timed out waiting for MQTT acknowledgements");
  EXPECT_EQ(fake.payloads(), (std::vector<std::string>{"x", "y"}));
  // The last ordinary line is still an enqueue line, so no success was announced.
  EXPECT_EQ(lines.out().back(), "MQTT: Enqueued message 2/2");
}

TEST(MqttFailingBroker, AConnectionLostWhilePacingStopsThePublishing) {
  FakeBroker fake(FakeBehaviour::CloseAfterPublishes, 2);
  Lines lines;
  // The 400 ms pause after message 2 gives the client time to notice the closed connection before
  // message 3 would be enqueued.
  auto status = publish_messages(url(fake.port()), "t", {"1", "2", "3", "4", "5"}, 1, false, {}, 400);
  EXPECT_EQ(status.error(), "Failed to publish 1 message(s): EventLoop failed during publishing");
  EXPECT_EQ(fake.payloads(), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(lines.out(), (std::vector<std::string>{"MQTT: Connected (ConnAck)", "MQTT: Enqueued message 1/5",
                                                   "MQTT: Enqueued message 2/5"}));
  // The client has gone with its connection, so the DISCONNECT is refused too.
  EXPECT_EQ(lines.err(), (std::vector<std::string>{
                             "MQTT EventLoop error: The connection was lost.",
                             "MQTT: Failed to send Disconnect: Failed to send mqtt requests to eventloop",
                         }));
}

TEST(MqttFailingBroker, AConnectionLostDuringTheAcknowledgementWaitIsReportedAtOnce) {
  // The broker takes all three and closes without a PUBACK: the wait ends
  // with the failure, not with the 10-second time-out.
  FakeBroker fake(FakeBehaviour::CloseAfterPublishes, 3);
  auto status = publish_messages(url(fake.port()), "t", {"1", "2", "3"}, 2, false, {}, 0);
  // The text proves the ending: had the wait run out, it would speak of a time-out for the
  // acknowledgements.
  EXPECT_EQ(status.error(), "Failed to publish 1 message(s): EventLoop failed during publishing");
}

TEST(MqttFailingBroker, AtQos0AConnectionLostBeforeTheMessagesWentOutIsReported) {
  // The broker reads one message and closes, so the last messages are still waiting to be written when the connection fails.
  FakeBroker stalled(FakeBehaviour::CloseAfterPublishes, 1);
  // 200 messages of 200000 bytes make 40 MB, far more than socket buffers usually hold, so most
  // are still unsent when the broker closes. Each stays below the 262144-byte packet limit, which
  // would otherwise end the connection first.
  std::vector<std::string> messages(200, std::string(200000, 'q'));
  auto status = publish_messages(url(stalled.port()), "t", messages, 0, false, {}, 0);
  ASSERT_FALSE(status.ok());
  // Only a fragment is searched for, so further failures joined into the same text are accepted.
  EXPECT_NE(status.error().find("EventLoop failed during publishing"), std::string::npos) << status.error();
}

TEST(MqttFailingBroker, ADisconnectFromTheBrokerEndsTheConnection) {
  FakeBroker fake(FakeBehaviour::DisconnectAfterConnAck);
  Lines lines;
  // The pauses leave time for the broker's packet to arrive while messages are still to be sent.
  auto status = publish_messages(url(fake.port()), "t", {"1", "2", "3"}, 1, false, {}, 200);
  ASSERT_FALSE(status.ok());
  // MQTT 3.1.1 has no DISCONNECT from the broker: the client reports it as
  // a protocol failure of the connection, so the publishing stops.
  EXPECT_NE(status.error().find("EventLoop failed during publishing"), std::string::npos) << status.error();
  ASSERT_FALSE(lines.err().empty());
  EXPECT_EQ(lines.err().front().rfind("MQTT EventLoop error: ", 0), 0u) << lines.err().front();
}

}  // namespace
}  // namespace vellanes::commands::mqtt
