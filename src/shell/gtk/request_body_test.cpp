#include "shell/gtk/request_body.hpp"

#include <fmt/format.h>
#include <gio/gunixinputstream.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <thread>
#include <vector>

namespace vellanes::shell {
namespace {

// What a read gave, and how often the main loop turned while it waited.
struct Outcome {
  int calls = 0;
  std::optional<Result<std::string>> body;
  int turns = 0;
};

// Writes `pieces` into a pipe from another thread, pausing between them, while
// the body is read from the pipe's end on this thread's main loop.
Outcome read_pieces(const std::vector<std::string>& pieces, std::size_t limit) {
  // A refused body closes the pipe's end while the writer may still write.
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  GInputStream* stream = g_unix_input_stream_new(fds[0], TRUE);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  Outcome outcome;
  std::thread writer([&pieces, fd = fds[1]] {
    for (const auto& piece : pieces) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      for (std::size_t at = 0; at < piece.size();) {
        const ssize_t n = write(fd, piece.data() + at, piece.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
    }
    close(fd);
  });
  auto tick = [](gpointer turns) -> gboolean {
    ++*static_cast<int*>(turns);
    return G_SOURCE_CONTINUE;
  };
  const guint ticker = g_timeout_add(2, tick, &outcome.turns);
  read_request_body_async(
      stream,
      [&](Result<std::string> body) {
        ++outcome.calls;
        outcome.body = std::move(body);
        g_main_loop_quit(loop);
      },
      limit);
  g_object_unref(stream);
  if (!outcome.body) g_main_loop_run(loop);
  g_source_remove(ticker);
  writer.join();
  // Nothing more may arrive once the body is answered.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  g_main_loop_unref(loop);
  return outcome;
}

std::string text_of(std::size_t size, char first) {
  std::string text(size, ' ');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(first + i % 23);
  return text;
}

TEST(RequestBodyAsync, GathersABodyArrivingInPiecesWhileTheLoopRunsOn) {
  struct Case {
    const char* name;
    std::vector<std::size_t> sizes;
    std::size_t limit;
  };
  const Case cases[] = {
      {"one byte, then the rest", {1, 40'000}, 1'000'000},
      {"many small pieces", {3, 7, 1, 500, 2, 9'000, 1}, 1'000'000},
      {"pieces longer than one read", {3'000'000, 1, 1'500'000}, 8'000'000},
      {"exactly the limit", {600, 400}, 1'000},
  };
  for (const auto& c : cases) {
    std::vector<std::string> pieces;
    std::string whole;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
      pieces.push_back(text_of(c.sizes[i], static_cast<char>('a' + i)));
      whole += pieces.back();
    }
    const auto outcome = read_pieces(pieces, c.limit);
    ASSERT_EQ(outcome.calls, 1) << c.name;
    ASSERT_TRUE(outcome.body->ok()) << c.name << ": " << outcome.body->error();
    EXPECT_TRUE(outcome.body->value() == whole) << c.name;
    // The pauses between the pieces were spent in the loop, not in a read.
    EXPECT_GE(outcome.turns, 3) << c.name;
  }
}

TEST(RequestBodyAsync, RefusesABodyOverTheLimitOnceAndStopsReading) {
  const auto outcome = read_pieces({text_of(700, 'a'), text_of(700, 'b'), text_of(700, 'c')}, 1'000);
  ASSERT_EQ(outcome.calls, 1);
  ASSERT_FALSE(outcome.body->ok());
  EXPECT_EQ(outcome.body->error(), "The call's body is longer than 1000 bytes");
}

TEST(RequestBodyAsync, AnswersAReadErrorAndAMissingBody) {
  GInputStream* closed = g_memory_input_stream_new();
  ASSERT_TRUE(g_input_stream_close(closed, nullptr, nullptr));
  std::vector<Result<std::string>> answers;
  read_request_body_async(closed, [&](Result<std::string> body) { answers.push_back(std::move(body)); });
  g_object_unref(closed);
  read_request_body_async(nullptr, [&](Result<std::string> body) { answers.push_back(std::move(body)); });
  while (answers.size() < 2) g_main_context_iteration(nullptr, TRUE);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  ASSERT_EQ(answers.size(), 2u);
  // The missing body is answered at once, the closed stream's error after.
  ASSERT_TRUE(answers[0].ok());
  EXPECT_EQ(answers[0].value(), "");
  ASSERT_FALSE(answers[1].ok());
  EXPECT_TRUE(answers[1].error().starts_with("The call's body could not be read: ")) << answers[1].error();
}

}  // namespace
}  // namespace vellanes::shell
