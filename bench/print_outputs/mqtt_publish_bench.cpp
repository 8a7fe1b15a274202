// Publishing a batch of ticket messages at QoS 1 with no pause between them:
// send_mqtt_messages_batch against mosquitto_pub sending the same messages to
// the same private broker. mosquitto_pub runs the fair way: one process and
// one connection for the whole batch, reading one message a line from a file
// on its standard input (-l), with the same in-flight window as ours (-M).
// Each measured run goes from the call (or the process start) until the last
// PUBACK has come back and the connection is closed. A subscriber on the topic
// checks afterwards that every message arrived intact, outside the timing.
// Prints figures; asserts nothing.
//   bench_mqtt_publish [messages=200] [bytes=100000] [rounds=5]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/print_outputs/figures.hpp"
#include "commands/mqtt/mqtt.hpp"
#include "commands/mqtt/output.hpp"
#include "tests/peers/mosquitto.hpp"

extern char** environ;

namespace mqtt = vellanes::commands::mqtt;
namespace peers = vellanes::test_peers;
namespace fs = std::filesystem;

namespace {

// The publisher's in-flight window for a batch of 50 messages or more (see
// publish_messages); mosquitto_pub gets the same one.
constexpr int kInflight = 50;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Printable bytes only and no line end, so that each message is one line
// for mosquitto_pub -l; each one different.
std::vector<std::string> make_messages(std::size_t count, std::size_t size) {
  std::mt19937_64 random(7);
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::vector<std::string> messages;
  for (std::size_t i = 0; i < count; ++i) {
    std::string m = fmt::format("ticket {:04} ", i + 1);
    m.reserve(size);
    while (m.size() < size) m += kAlphabet[random() % (sizeof kAlphabet - 1)];
    m.resize(size);
    messages.push_back(std::move(m));
  }
  return messages;
}

// mosquitto_pub with `input` as its standard input; its exit status or -1.
int run_with_input(const std::vector<std::string>& argv, const fs::path& input, const fs::path& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether the subscriber saw exactly the batch, in order.
bool delivered(peers::Subscriber& subscriber, const std::vector<std::string>& messages, std::string& why) {
  auto got = subscriber.wait_for(messages.size(), std::chrono::seconds(30));
  if (got.size() != messages.size()) {
    why = fmt::format("{} of {} messages arrived", got.size(), messages.size());
    return false;
  }
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i].payload != messages[i]) {
      why = fmt::format("message {} differs ({} bytes arrived)", i + 1, got[i].payload.size());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  const std::size_t size = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 100000;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
  if (count == 0 || size == 0 || rounds <= 0) {
    std::fprintf(stderr, "usage: bench_mqtt_publish [messages] [bytes] [rounds]\n");
    return 2;
  }

  peers::TempDir work("vellanes-bench-mqtt");
  const auto messages = make_messages(count, size);
  // The same messages, one a line, as mosquitto_pub -l reads them.
  {
    std::ofstream lines(work.path() / "messages.lines", std::ios::binary);
    for (const auto& m : messages) lines << m << '\n';
  }
  peers::MosquittoBroker broker;
  const std::string url = fmt::format("mqtt://127.0.0.1:{}", broker.port());
  std::size_t lines_seen = 0;
  mqtt::set_line_sink([&](mqtt::Stream, std::string_view) { ++lines_seen; });

  std::printf("%zu messages of %zu bytes at QoS 1, delayMs 0, broker mosquitto on 127.0.0.1:%u, %d rounds\n", count,
              size, static_cast<unsigned>(broker.port()), rounds);
  std::printf("mosquitto_pub: one process, one connection, -l from a file of %zu lines, -M %d\n", count, kInflight);

  // One timed batch of either side, its delivery checked afterwards; the
  // seconds it took, or a negative value after printing why it failed.
  auto timed_batch = [&](bool ours_side, const std::string& topic, const std::vector<std::string>& batch,
                         const fs::path& lines_file) -> double {
    peers::Subscriber subscriber(broker.port(), topic);
    const auto start = std::chrono::steady_clock::now();
    double t = 0;
    if (ours_side) {
      auto sent = mqtt::send_mqtt_messages_batch(url, topic, batch, 1, false, std::nullopt, 0);
      t = seconds_since(start);
      if (!sent) {
        std::fprintf(stderr, "send_mqtt_messages_batch failed: %s\n", sent.error().c_str());
        return -1;
      }
    } else {
      int rc = run_with_input({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-t", topic,
                               "-q", "1", "-M", std::to_string(kInflight), "-l"},
                              lines_file, work.path() / "mosquitto_pub.log");
      t = seconds_since(start);
      if (rc != 0) {
        std::fprintf(stderr, "mosquitto_pub failed (%d): %s\n", rc,
                     peers::read_file(work.path() / "mosquitto_pub.log").c_str());
        return -1;
      }
    }
    std::string why;
    if (!delivered(subscriber, batch, why)) {
      std::fprintf(stderr, "%s: %s\n", ours_side ? "send_mqtt_messages_batch" : "mosquitto_pub", why.c_str());
      return -1;
    }
    return t;
  };

  std::vector<double> ours, theirs, ratios;
  for (int r = 1; r <= rounds; ++r) {
    double ours_s = 0, theirs_s = 0;
    // The order alternates so that neither side always runs on a warm broker.
    for (int turn = 0; turn < 2; ++turn) {
      const bool our_turn = (turn == 0) == (r % 2 == 1);
      const double t = timed_batch(our_turn, fmt::format("bench/{}/{}", our_turn ? "ours" : "mosquitto_pub", r),
                                   messages, work.path() / "messages.lines");
      if (t < 0) return 1;
      (our_turn ? ours_s : theirs_s) = t;
    }
    ours.push_back(count / ours_s);
    theirs.push_back(count / theirs_s);
    ratios.push_back(theirs_s / ours_s);
    std::printf("round %d: send_mqtt_messages_batch %.1f msg/s, mosquitto_pub %.1f msg/s, ratio %.2fx\n", r,
                ours.back(), theirs.back(), ratios.back());
  }

  // What one message costs each side (connection, start-up, disconnect): the
  // part of a batch's time that does not grow with the batch.
  const std::vector<std::string> one(messages.begin(), messages.begin() + 1);
  peers::write_file(work.path() / "one.lines", messages[0] + "\n");
  std::vector<double> ours_one, theirs_one;
  for (int r = 1; r <= 3; ++r) {
    const double a = timed_batch(true, fmt::format("bench/one/ours/{}", r), one, {});
    const double b = timed_batch(false, fmt::format("bench/one/mosquitto_pub/{}", r), one, work.path() / "one.lines");
    if (a < 0 || b < 0) return 1;
    ours_one.push_back(a * 1000);
    theirs_one.push_back(b * 1000);
  }
  mqtt::set_line_sink({});

  vellanes::bench::print_spread("send_mqtt_messages_batch", ours, "msg/s");
  vellanes::bench::print_spread("mosquitto_pub -l", theirs, "msg/s");
  vellanes::bench::print_spread("ratio (goal >= 0.80)", ratios, "x");
  vellanes::bench::print_spread("one message, ours (3 runs)", ours_one, "ms");
  vellanes::bench::print_spread("one message, mosquitto_pub (3 runs)", theirs_one, "ms");
  // The rate once the fixed part is taken away: the messages after the first
  // over the time a batch takes beyond one message (medians).
  using vellanes::bench::spread;
  const double ours_more = count / spread(ours).median - spread(ours_one).median / 1000;
  const double theirs_more = count / spread(theirs).median - spread(theirs_one).median / 1000;
  if (count > 1 && ours_more > 0 && theirs_more > 0)
    std::printf("beyond the first message: ours %.1f msg/s, mosquitto_pub %.1f msg/s, ratio %.2fx\n",
                (count - 1) / ours_more, (count - 1) / theirs_more, theirs_more / ours_more);
  std::printf("(%zu \"MQTT: ...\" lines of ours were taken by a counting sink, not printed)\n", lines_seen);
  return 0;
}
