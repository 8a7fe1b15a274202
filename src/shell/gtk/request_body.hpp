#pragma once
// Reads a request's body from its stream without holding up the main loop.
#include <gio/gio.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "shell/core/page_bridge.hpp"
#include "types/result.hpp"

namespace vellanes::shell {

// Reads `stream` to its end in pieces, each read started on the calling
// thread's main context and finished there, then calls `done` once, on that
// context, with the whole body or why it was refused (longer than `limit`,
// or a read error). A null stream is an empty body. The stream is held
// until then. `announced`, the length the sender gave, is a guide for the
// memory held (see RequestBody).
using BodyDone = std::function<void(Result<std::string>)>;
void read_request_body_async(GInputStream* stream, BodyDone done, std::size_t limit = kMaxCallBytes,
                             std::optional<std::size_t> announced = std::nullopt);

}  // namespace vellanes::shell
