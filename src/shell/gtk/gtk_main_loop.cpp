/*
 * Queues work under a mutex and lets one idle callback drain a whole batch on the GTK loop.
 */
#include "shell/gtk/gtk_main_loop.hpp"

#include <glib.h>

namespace vellanes::shell::gtk {

void GtkMainLoop::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(work));
  if (!scheduled_) {
    scheduled_ = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, &GtkMainLoop::drain, this, nullptr);
  }
}

int GtkMainLoop::drain(void* self) {
  auto* loop = static_cast<GtkMainLoop*>(self);
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(loop->mutex_);
    batch.swap(loop->queue_);
    loop->scheduled_ = false;
  }
  // The lock is already released here, so work may call post without deadlocking.
  for (auto& work : batch) work();
  return G_SOURCE_REMOVE;
}

}  // namespace vellanes::shell::gtk
