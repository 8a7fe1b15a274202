/*
 * Reads a stream piece by piece on the main loop, with one heap-held BodyRead carrying the state
 * from read to read. read_next starts a read and on_piece takes its result, then either answers
 * through `done` or starts the next. Ownership passes to GIO as a raw pointer while a read is
 * pending and returns to a unique_ptr in the callback, so each finishing path frees the state and
 * its stream reference.
 */
#include "shell/gtk/request_body.hpp"

#include <memory>
#include <utility>

namespace vellanes::shell {
namespace {

struct BodyRead {
  GInputStream* stream;
  RequestBody body;
  BodyDone done;

  BodyRead(GInputStream* s, BodyDone d, std::size_t limit, std::optional<std::size_t> announced)
      : stream(G_INPUT_STREAM(g_object_ref(s))), body(limit, announced), done(std::move(d)) {}
  ~BodyRead() { g_object_unref(stream); }
};

void read_next(std::unique_ptr<BodyRead> read);

void on_piece(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
  GError* error = nullptr;
  const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
  if (n < 0) {
    // The text is copied before g_clear_error frees the message.
    std::string reason = error ? error->message : "unknown error";
    g_clear_error(&error);
    return read->done(fail(request_body_error(reason)));
  }
  // A count of 0 is GIO's end of stream and goes to filled too, which reports whole, not yet
  // whole, or refused.
  auto whole = read->body.filled(static_cast<std::size_t>(n));
  if (!whole) return read->done(fail(whole.error()));
  if (whole.value()) return read->done(read->body.take());
  read_next(std::move(read));
}

void read_next(std::unique_ptr<BodyRead> read) {
  // Room and stream are fetched before the call because C++ leaves argument order open: release()
  // could run first and leave `read` null.
  const auto room = read->body.room();
  GInputStream* stream = read->stream;
  g_input_stream_read_async(stream, room.data(), room.size(), G_PRIORITY_DEFAULT, nullptr, &on_piece,
                            read.release());
}

}  // namespace

void read_request_body_async(GInputStream* stream, BodyDone done, std::size_t limit,
                             std::optional<std::size_t> announced) {
  // Here `done` runs before this function returns, not from a later turn of the loop.
  if (!stream) return done(std::string());
  read_next(std::make_unique<BodyRead>(stream, std::move(done), limit, announced));
}

}  // namespace vellanes::shell
