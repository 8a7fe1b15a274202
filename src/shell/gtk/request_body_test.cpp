#include "shell/gtk/request_body.hpp"

#include <fmt/format.h>
#include <gio/gunixinputstream.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>
#include <vector>

namespace vellanes::shell {
namespace {

// What a read gave.
struct Outcome {
  int calls = 0;
  std::optional<Result<std::string>> body;
};

// The pieces still to go into the pipe, written from this thread's main loop.
struct Writer {
  const std::vector<std::string>* pieces;
  std::size_t piece = 0, at = 0;
  int fd;
};

// Writes `pieces` into a pipe, a little on each turn of the main loop (never
// waiting on the pipe), while the body is read from its other end on the same
// loop: the body can only be whole if the reads left the loop free to run.
Outcome read_pieces(const std::vector<std::string>& pieces, std::size_t limit) {
  // A refused body closes the pipe's end while the writer may still write.
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  GInputStream* stream = g_unix_input_stream_new(fds[0], TRUE);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  Outcome outcome;
  Writer writer{&pieces, 0, 0, fds[1]};
  auto write_some = [](gpointer data) -> gboolean {
    auto* w = static_cast<Writer*>(data);
    if (w->piece < w->pieces->size()) {
      const std::string& piece = (*w->pieces)[w->piece];
      const ssize_t n = write(w->fd, piece.data() + w->at, std::min<std::size_t>(piece.size() - w->at, 50'000));
      if (n > 0) w->at += static_cast<std::size_t>(n);
      if (n < 0 && errno != EAGAIN) w->piece = w->pieces->size();
      if (w->at == piece.size()) w->piece++, w->at = 0;
      if (w->piece < w->pieces->size()) return G_SOURCE_CONTINUE;
    }
    close(w->fd);
    return G_SOURCE_REMOVE;
  };
  g_timeout_add(1, write_some, &writer);
  auto give_up = [](gpointer l) -> gboolean {
    ADD_FAILURE() << "the body was never whole: the reads held up the loop";
    g_main_loop_quit(static_cast<GMainLoop*>(l));
    return G_SOURCE_REMOVE;
  };
  const guint guard = g_timeout_add_seconds(30, give_up, loop);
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
  g_source_remove(guard);
  // The writer runs to its end; nothing more may be answered meanwhile.
  while (outcome.body && writer.piece < pieces.size()) g_main_context_iteration(nullptr, TRUE);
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
