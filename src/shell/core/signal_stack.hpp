#pragma once
// A stack of its own for the crash handlers of the calling thread. A thread
// whose stack has overflowed has no room left to run a signal handler on, so
// without one a stack overflow ends the process without a report. Every
// thread the program starts calls this first; it does nothing where the
// thread already has one. The stack is released when the thread ends.
namespace vellanes::shell {

void ensure_signal_stack();

}  // namespace vellanes::shell
