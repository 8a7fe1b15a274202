#include "shell/core/invocation.hpp"

#include <cstdio>
#include <cstdlib>

namespace vellanes::shell {

Responder::Responder(std::shared_ptr<MainLoop> loop, Deliver deliver)
    : loop_(std::move(loop)), deliver_(std::move(deliver)) {}

Responder::~Responder() {
  if (!answered_.load()) send(false, "the command ended without an answer");
}

void Responder::resolve(ordered_json value) {
  if (answered_.exchange(true)) {
    std::fputs("a command was answered twice\n", stderr);
    std::abort();
  }
  send(true, std::move(value));
}

void Responder::reject(std::string message) {
  if (answered_.exchange(true)) {
    std::fputs("a command was answered twice\n", stderr);
    std::abort();
  }
  send(false, ordered_json(std::move(message)));
}

void Responder::send(bool ok, ordered_json value) {
  answered_.store(true);
  // The delivery goes to the main loop whole: whatever it holds of the page
  // (the web view's reply objects) is used and released there, never on the
  // task's thread, however long the task keeps this responder.
  Deliver deliver = std::move(deliver_);
  deliver_ = nullptr;
  if (!loop_ || !deliver) return;
  loop_->post([deliver = std::move(deliver), ok, value = std::move(value)] { deliver(ok, value); });
}

}  // namespace vellanes::shell
