#pragma once
#include <deque>
#include <functional>
#include <mutex>

#include "shell/core/main_loop.hpp"

namespace vellanes::shell::gtk {

// Work posted from any thread runs on the GTK main loop in the order posted.
class GtkMainLoop : public MainLoop {
 public:
  void post(std::function<void()> work) override;

 private:
  static int drain(void* self);
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  bool scheduled_ = false;
};

}  // namespace vellanes::shell::gtk
