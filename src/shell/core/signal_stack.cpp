/*
 * Gives the calling thread an alternate signal stack on its first call and releases it through a
 * thread_local's destructor.
 */
#include "shell/core/signal_stack.hpp"

#include <signal.h>

#include <algorithm>
#include <cstdlib>

namespace vellanes::shell {
namespace {

constexpr std::size_t kSize = 64 * 1024;

struct ThreadSignalStack {
  void* memory = nullptr;
  ThreadSignalStack() {
    stack_t current{};
    // Without SS_DISABLE a stack is already in place; `memory` stays null, so the destructor
    // leaves that one alone.
    if (::sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
    stack_t alternate{};
    alternate.ss_size = std::max<std::size_t>(SIGSTKSZ, kSize);
    alternate.ss_sp = std::malloc(alternate.ss_size);
    if (alternate.ss_sp && ::sigaltstack(&alternate, nullptr) == 0) memory = alternate.ss_sp;
    else std::free(alternate.ss_sp);
  }
  ~ThreadSignalStack() {
    if (!memory) return;
    stack_t off{};
    // Switched off before the free, or a later signal could run on freed memory.
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    std::free(memory);
  }
};

}  // namespace

void ensure_signal_stack() { thread_local ThreadSignalStack stack; }

}  // namespace vellanes::shell
