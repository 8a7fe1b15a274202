/*
 * Assembles the application and starts it. run() registers the services, the command handler, the
 * shared state and the setup hook on a Builder, then obtains the generated context from a helper
 * thread and passes both to the GTK shell, whose event loop supplies the exit status. A thread
 * that cannot be created, a context that fails to build or an application that cannot be
 * constructed ends the process with status 101 after a message on stderr.
 */
#include "app/run.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

#include "app/command_table.hpp"
#include "app/invoke_handler.hpp"
#include "commands/bluetooth/bluetooth.hpp"
#include "commands/updater/updater.hpp"
#include "config/context.hpp"
#include "file_handler/file_handler.hpp"
#include "shell/core/logging.hpp"
#include "shell/gtk/dialog_service.hpp"
#include "shell/gtk/gtk_app.hpp"
#include "shell/services/fs_service.hpp"
#include "shell/services/general_services.hpp"
#include "shell/services/log_service.hpp"
#include "shell/services/opener_service.hpp"
#include "shell/services/single_instance.hpp"
#include "shell/services/store.hpp"
#include "shell/updater/updater_service.hpp"
#include "types/app_state.hpp"

namespace vellanes::app {
namespace {

// 8 * 1024 * 1024 gives 8388608 bytes. The error text in build_context spells the size out as
// 8MiB, so the two have to change together.
constexpr std::size_t kContextStack = 8 * 1024 * 1024;

// Carries the result from the helper thread back to build_context. The optional lets the slot
// exist before there is a context to put in it.
struct ContextThread {
  std::optional<config::ApplicationContext> context;
  bool failed = false;
};

// The signature is the one pthread_create demands, so the result travels through the slot behind
// data rather than through the return value.
void* context_thread_main(void* data) {
  auto* slot = static_cast<ContextThread*>(data);
  try {
    slot->context.emplace(config::generated_context_thread_body());
  } catch (...) {
    // An exception that left a thread's start function would end in std::terminate. It is turned
    // into a flag here, and build_context reports it after the join.
    slot->failed = true;
  }
  return nullptr;
}

// Builds the context on a thread of its own with an 8 MiB stack and waits for it.
config::ApplicationContext build_context() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  // The slot lives on this stack frame while the other thread writes to it, so this function must
  // not return before pthread_join.
  ContextThread slot;
  const int error = pthread_create(&thread, &attr, &context_thread_main, &slot);
  pthread_attr_destroy(&attr);
  // pthread_create returns its error number and does not set errno, hence strerror(error).
  if (error != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(error));
    std::fflush(stderr);
    // _Exit runs no destructors or atexit handlers and need not flush streams, which is why stderr
    // is flushed by hand first.
    std::_Exit(101);
  }
  // The name has to be set before the join, after which the thread handle is no longer valid.
  // Linux allows 15 characters and this one has 11.
  pthread_setname_np(thread, "gen-context");
  pthread_join(thread, nullptr);
  if (slot.failed || !slot.context) {
    std::fputs("the generated context failed during its creation\n", stderr);
    std::fflush(stderr);
    std::_Exit(101);
  }
  return std::move(*slot.context);
}

#if defined(VELLANES_TEST_HOOKS)
// The test build lets WebKitWebDriver drive the page when asked.
bool started_for_automation() {
  // Just the exact value "1" counts, so "true" or "yes" falls through to the argument check below.
  if (const char* flag = std::getenv("VELLANES_AUTOMATION"); flag && std::strcmp(flag, "1") == 0) return true;
  for (const auto& arg : shell::services::process_arguments())
    if (arg == "--automation") return true;
  return false;
}
#else
// The application is never driven from outside: no automation, and no
// inspector server that a variable of the environment would open on a port.
bool started_for_automation() {
  ::unsetenv("WEBKIT_INSPECTOR_SERVER");
  ::unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  return false;
}
#endif

}  // namespace

int run() {
  shell::Builder builder;
  builder.plugin(std::make_unique<shell::services::SingleInstanceService>(
                     [](shell::AppHandle app, const std::vector<std::string>& args, const std::string& cwd) {
                       file_handler::on_second_instance(app, args, cwd);
                     }))
      .plugin(std::make_unique<shell::services::ProcessService>())
      .plugin(std::make_unique<shell::services::OpenerService>())
      .plugin(std::make_unique<shell::updater::UpdaterService>())
      .plugin(std::make_unique<shell::services::LogService>())
      .plugin(std::make_unique<shell::services::AutostartService>())
      .plugin(std::make_unique<shell::services::OsService>())
      .plugin(std::make_unique<shell::services::StoreService>())
      .plugin(std::make_unique<shell::services::FsService>())
      .plugin(std::make_unique<shell::gtk::DialogService>())
      .plugin(std::make_unique<shell::gtk::ClipboardService>());
  builder.invoke_handler(make_invoke_handler(command_table()));
  builder.manage<AppState>();
  builder.manage<commands::updater::PendingUpdate>();
  // The Bluetooth stack is chosen at this point, before the context and the window exist, so a
  // slow answer from the system bus delays the start.
  builder.manage<commands::bluetooth::SharedBluetoothState>(commands::bluetooth::create_bluetooth_state());
  // This hands over the function's address; setup_app is not called here.
  builder.setup(&setup_app);

  config::ApplicationContext context = build_context();

  auto app = shell::gtk::build_application(builder, std::move(context), {started_for_automation()});
  if (!app.ok()) {
    std::fprintf(stderr, "erreur lors de la construction de l'application : %s\n", app.error().c_str());
    std::fflush(stderr);
    std::_Exit(101);
  }
  return app.value()->run();
}

}  // namespace vellanes::app
