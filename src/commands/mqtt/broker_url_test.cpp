// Broker addresses: the URL forms a user may type, and the parser's refusals.
#include "commands/mqtt/broker_url.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "commands/mqtt/mqtt.hpp"

namespace vellanes::commands::mqtt {
namespace {

struct Parsed {
  const char* input;
  const char* host;  // serialised
  std::uint16_t port;
  bool tls;
};

TEST(MqttBrokerUrl, PicksHostPortAndTransport) {
  const std::vector<Parsed> cases = {
      {"mqtt://broker", "broker", 1883, false},
      {"mqtts://broker", "broker", 8883, true},
      {"MQTTS://broker", "broker", 8883, true},
      {"ssl://broker:1234", "broker", 1234, true},
      {"tls://broker", "broker", 8883, true},
      {"tcp://broker", "broker", 1883, false},
      {"ws://broker", "broker", 1883, false},
      {"ws://broker:80", "broker", 1883, false},  // the default port of ws is no port at all
      {"ws://broker:8080", "broker", 8080, false},
      {"mqtt://127.0.0.1:18830/ignored/path?q=1#frag", "127.0.0.1", 18830, false},
      {"mqtt://user:secret@broker.local:1884", "broker.local", 1884, false},
      {"  mqtt://broker\t:1885\n ", "broker", 1885, false},
      {"mqtt://Broker.Local", "Broker.Local", 1883, false},  // opaque hosts keep their case
      {"ws://Broker.LOCAL", "broker.local", 1883, false},   // domains are lower-cased
      {"mqtt://[::1]:1883", "[::1]", 1883, false},
      {"mqtt://[2001:DB8:0:0:1:0:0:1]", "[2001:db8::1:0:0:1]", 1883, false},
      {"mqtt://[::ffff:192.168.0.1]", "[::ffff:c0a8:1]", 1883, false},
      {"ws://0x7f.1", "127.0.0.1", 1883, false},
      {"mqtt://host:0001884", "host", 1884, false},
  };
  for (const auto& c : cases) {
    auto url = parse_broker_url(c.input);
    ASSERT_TRUE(url.ok()) << c.input << ": " << url.error();
    ASSERT_TRUE(url.value().host) << c.input;
    EXPECT_EQ(*url.value().host, c.host) << c.input;
    EXPECT_EQ(broker_port(url.value()), c.port) << c.input;
    EXPECT_EQ(uses_tls(url.value()), c.tls) << c.input;
  }
  EXPECT_EQ(connect_host(parse_broker_url("mqtt://[::1]:1").value()), "::1");
}

TEST(MqttBrokerUrl, RefusesWithTheParsersDescription) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"broker", "relative URL without a base"},
      {"", "relative URL without a base"},
      {"1mqtt://broker", "relative URL without a base"},
      {"mqtt://broker:99999", "invalid port number"},
      {"mqtt://broker:18x3", "invalid port number"},
      {"mqtt://:1883", "empty host"},
      {"ws://", "empty host"},
      {"ws://user@", "empty host"},
      {"mqtt://[::1", "invalid IPv6 address"},
      {"mqtt://[1:2:3:4:5:6:7:8:9]", "invalid IPv6 address"},
      {"ws://1.2.3.256", "invalid IPv4 address"},
      {"ws://999999999999", "invalid IPv4 address"},
      {"mqtt://bro<ker", "invalid domain character"},
      {"ws://bro%25ker", "invalid domain character"},
      {"ws://b\xc3\xbc" "cher.example", "invalid international domain name"},
  };
  for (const auto& [input, error] : cases) {
    auto url = parse_broker_url(input);
    ASSERT_FALSE(url.ok()) << input;
    EXPECT_EQ(url.error(), error) << input;
  }
}

TEST(MqttBrokerUrl, FormsWithoutAHost) {
  for (const char* input : {"broker:1883", "mqtt:broker", "mqtt:/broker", "file:///tmp/x", "mqtt://"}) {
    auto url = parse_broker_url(input);
    ASSERT_TRUE(url.ok()) << input << ": " << url.error();
    EXPECT_FALSE(url.value().host) << input;
  }
  EXPECT_EQ(parse_broker_url("broker:1883").value().scheme, "broker");
}

TEST(MqttPublishMessages, RefusesBadAddressesBeforeConnecting) {
  EXPECT_EQ(publish_messages("broker", "t", {"m"}, 1, false, {}, 0).error(),
            "Invalid broker URL: relative URL without a base");
  EXPECT_EQ(publish_messages("mqtt://broker:99999", "t", {"m"}, 1, false, {}, 0).error(),
            "Invalid broker URL: invalid port number");
  EXPECT_EQ(publish_messages("broker:1883", "t", {"m"}, 1, false, {}, 0).error(), "Broker URL must include host");
  // No message: nothing is examined at all.
  EXPECT_TRUE(publish_messages("not a url", "t", {}, 1, false, {}, 0).ok());
}

TEST(MqttClientId, UniqueWithinTheProcessEvenInTheSameMillisecond) {
  std::string prefix = "vellanes-" + std::to_string(getpid()) + "-";
  std::vector<std::string> ids(64);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = t; i < 64; i += 4) ids[i] = mqtt_client_id();
    });
  for (auto& t : threads) t.join();
  std::set<std::string> unique(ids.begin(), ids.end());
  EXPECT_EQ(unique.size(), ids.size());
  for (const auto& id : ids) {
    ASSERT_EQ(id.rfind(prefix, 0), 0u) << id;
    std::string ms = id.substr(prefix.size());
    EXPECT_FALSE(ms.empty());
    EXPECT_NE(ms[0], '0');
    EXPECT_EQ(ms.find_first_not_of("0123456789"), std::string::npos) << id;
  }
}

}  // namespace
}  // namespace vellanes::commands::mqtt
