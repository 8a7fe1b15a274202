#pragma once
#include <functional>

namespace vellanes::shell {

// Runs work on the window thread. Anything that touches the window, the web
// view or the page goes through here.
class MainLoop {
 public:
  virtual ~MainLoop() = default;
  virtual void post(std::function<void()> work) = 0;
};

}  // namespace vellanes::shell
