#include "shell/gtk/gtk_app.hpp"

#include <gtk/gtk.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include "config/embedded/embedded_files.hpp"
#include "config/permissions/authority.hpp"
#include "shell/core/logging.hpp"
#include "shell/core/page_bridge.hpp"
#include "shell/gtk/gtk_main_loop.hpp"
#include "shell/gtk/gtk_window.hpp"
#include "shell/gtk/page_scripts.hpp"
#include "shell/gtk/render_node.hpp"
#include "shell/gtk/request_body.hpp"
#include "shell/services/general_services.hpp"
#include "shell/services/opener_service.hpp"
#include "shell/services/window_service.hpp"
#include "shell/services/single_instance.hpp"
#include "types/utf8.hpp"

namespace vellanes::shell::gtk {
namespace {

constexpr std::string_view kTarget = "vellane_lib::shell";
// How long the end of the application waits for its tasks (network
// operations give up at once; a document write takes its time).
constexpr std::chrono::seconds kTaskEndLimit{10};

const std::string kSchemeName(kScheme);

bool is_own_page(const char* uri) { return uri && shell::is_own_page(uri); }

// A stream over bytes the stream then owns: an answer of our scheme.
// `released`, when given, runs once the bytes are let go.
template <typename Bytes>
GInputStream* owning_stream(Bytes bytes, std::function<void()> released = {}) {
  struct Owned {
    Bytes bytes;
    std::function<void()> released;
  };
  auto* owned = new Owned{std::move(bytes), std::move(released)};
  GBytes* held = g_bytes_new_with_free_func(
      owned->bytes.data(), owned->bytes.size(),
      [](gpointer p) {
        auto* o = static_cast<Owned*>(p);
        auto released = std::move(o->released);
        delete o;
        if (released) released();
      },
      owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(held);
  g_bytes_unref(held);
  return stream;
}

// A call whose body or answer is at least this long: a document's text.
constexpr std::size_t kLargeCall = std::size_t{1} << 20;

// A document's text passes through the allocator in several copies (read,
// answered and streamed to the page; a save's body, its argument and the
// records kept). Freed, their pages stay with the allocator for reuse: tens
// of MiB after one read of a 20 MiB document, held for as long as the
// program runs. A moment after the last large call they go back to the
// system, on a worker (giving them back takes a few milliseconds), so that
// no call waits for it. Main loop only.
class MemoryRelease {
 public:
  explicit MemoryRelease(AppHandle app) : app_(std::move(app)) {}
  ~MemoryRelease() {
    if (timeout_) g_source_remove(timeout_);
  }
  MemoryRelease(const MemoryRelease&) = delete;
  MemoryRelease& operator=(const MemoryRelease&) = delete;

  // Once no large call has ended for a second.
  void soon() {
    if (timeout_) g_source_remove(timeout_);
    timeout_ = g_timeout_add(1000, &MemoryRelease::release, this);
  }

 private:
  static gboolean release(gpointer self) {
    auto* release = static_cast<MemoryRelease*>(self);
    release->timeout_ = 0;
#if defined(__GLIBC__)
    release->app_.spawn([] { malloc_trim(0); });
#endif
    return G_SOURCE_REMOVE;
  }

  AppHandle app_;
  guint timeout_ = 0;
};

#if defined(VELLANES_TEST_HOOKS)
// Under automation only: the addresses of outside services that a test
// points elsewhere, handed to the page before its scripts run.
std::string automation_overrides_script() {
  json overrides = json::object();
  const std::pair<const char*, const char*> names[] = {
      {"STACK_SERVICE_BASE_URL", "VELLANES_STACK_SERVICE_BASE_URL"},
      {"WEB_RUNNER_SITE_BASE_URL", "VELLANES_WEB_RUNNER_SITE_BASE_URL"},
  };
  for (const auto& [key, variable] : names)
    if (const char* value = std::getenv(variable); value && *value) overrides[key] = value;
  if (overrides.empty()) return {};
  return "Object.defineProperty(window, '__VELLANES_OVERRIDES__', { value: Object.freeze(" +
         overrides.dump(-1, ' ', true, json::error_handler_t::replace) + "), writable: false, configurable: false });";
}
#endif

// Holds the references one pending reply needs until it is answered.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c) : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  void answer(const std::string& text) {
    // By length: a document's text may hold any byte.
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    JSCValue* reply_value = jsc_value_new_string_from_bytes(context, bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(reply, reply_value);
    g_object_unref(reply_value);
  }
};

class GtkApplication : public Application {
 public:
  GtkApplication(std::shared_ptr<AppCore> core, std::shared_ptr<GtkMainLoop> loop, RunOptions options)
      : core_(std::move(core)), loop_(std::move(loop)), options_(options) {}

  ~GtkApplication() override {
    if (user_content_) g_object_unref(user_content_);
    if (web_context_) g_object_unref(web_context_);
  }

  AppHandle handle() const override { return AppHandle(core_); }

  int run() override {
    if (core_->exit_before_window) return *core_->exit_before_window;
    AppHandle app(core_);
    core_->exit_hook = [this](int status) {
      exit_status_ = status;
      gtk_main_quit();
    };
    core_->restart_hook = [this] { restart(); };
    // When the loop is ready: the window "main", then the setup hook, once.
    loop_->post([this, app] {
      create_windows(app);
      if (core_->setup_hook) {
        auto status = core_->setup_hook(app);
        if (!status.ok()) log::error(kTarget, fmt::format("setup failed: {}", status.error()));
      }
    });
    gtk_main();
    // Nothing is torn down while a task may still use it.
    return end_run(app, exit_status_, kTaskEndLimit);
  }

 private:
  void create_windows(AppHandle app) {
    const auto& config = core_->context.config;
    web_context_ = create_web_context();
    user_content_ = webkit_user_content_manager_new();
    install_page_scripts(app);
    webkit_user_content_manager_register_script_message_handler_with_reply(user_content_, "vellanes", nullptr);
    g_signal_connect(user_content_, "script-message-with-reply-received::vellanes", G_CALLBACK(&on_message), this);

    const bool gpu = has_render_node();
    for (const auto& settings : config.windows) {
      if (!settings.create) continue;
      auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                                "user-content-manager", user_content_, "is-controlled-by-automation",
                                                options_.automation ? TRUE : FALSE, nullptr));
      WebKitSettings* web_settings = webkit_web_view_get_settings(view);
      webkit_settings_set_enable_developer_extras(web_settings, options_.automation);
      webkit_settings_set_javascript_can_access_clipboard(web_settings, TRUE);
      // Without a GPU the engine composites in software and hands every frame
      // of the whole view through the display server: a check mark drawing
      // itself or the strip sliding then costs a whole-window transfer per
      // frame, and the display server falls up to a second behind the keys.
      // Drawn without compositing, a frame repaints only what changed.
      if (!gpu)
        webkit_settings_set_hardware_acceleration_policy(web_settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
      g_signal_connect(view, "decide-policy", G_CALLBACK(&on_decide_policy), this);
      g_signal_connect(view, "create", G_CALLBACK(&on_create), this);
      if (settings.label == "main") main_view_ = view;
      // The page loads first: the web process starts and the interface's
      // scripts arrive while the window around the view is being built.
      const std::string url = std::string(kOrigin) + "/" + settings.url;
      webkit_web_view_load_uri(view, url.c_str());
      auto window = std::make_shared<GtkAppWindow>(app, settings, core_->context.window_icon, view);
      g_signal_connect(window->gtk_window(), "destroy", G_CALLBACK(&on_window_destroyed), this);
      g_signal_connect(window->gtk_window(), "delete-event", G_CALLBACK(&on_delete), this);
      core_->windows[settings.label] = window;
      if (settings.visible) gtk_widget_show(GTK_WIDGET(window->gtk_window()));
    }
  }

  WebKitWebContext* create_web_context() {
    const auto base = core_->paths.app_data_dir / "webview";
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", (base / "data").c_str(), "base-cache-directory", (base / "cache").c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    // One page of the application's own, never navigated away from: no
    // back-forward page cache and the smallest memory caches.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kSchemeName.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kSchemeName.c_str());
    webkit_web_context_register_uri_scheme(context, kSchemeName.c_str(), &on_scheme_request, this, nullptr);
#if defined(VELLANES_TEST_HOOKS)
    if (options_.automation) {
      webkit_web_context_set_automation_allowed(context, TRUE);
      g_signal_connect(context, "automation-started", G_CALLBACK(&on_automation_started), this);
    }
#endif
    return context;
  }

  void install_page_scripts(AppHandle app) {
    std::string scripts = bridge_script();
    for (const auto& service : core_->services)
      for (const auto& s : service->page_scripts(app)) scripts += "\n" + s;
#if defined(VELLANES_TEST_HOOKS)
    if (options_.automation) scripts += "\n" + automation_overrides_script();
#endif
    WebKitUserScript* script = webkit_user_script_new(scripts.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(user_content_, script);
    webkit_user_script_unref(script);
  }

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
    auto* app = static_cast<GtkApplication*>(self);
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (path && path == kCallPath) return app->receive_call(request);
    const config::EmbeddedFileTable* table = app->core_->context.assets;
    auto file = table ? config::serve_request(*table, path ? path : "") : std::nullopt;
    if (!file) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    const auto size = static_cast<gint64>(file->bytes.size());
    GInputStream* stream = owning_stream(std::move(file->bytes));
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    const std::string type(config::content_type_for(file->key));
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    // The page's scripts read the type from the headers as well.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", type.c_str());
    soup_message_headers_replace(headers, "Content-Length", std::to_string(size).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
  }

  // A call sent as a request's body (one that carries a document's text):
  // the body's bytes go to the bridge as they are, and the answer is the
  // response. Only the main window's view, showing our page, is heard. The
  // body is read in pieces while the main loop runs on; what the request
  // said of itself is kept until it is whole.
  struct CallRequest {
    std::string method;
    std::optional<std::string> origin;
    std::string page_url;
  };

  void receive_call(WebKitURISchemeRequest* request) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    const char* uri = view && view == main_view_ ? webkit_web_view_get_uri(view) : nullptr;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    const char* length = headers ? soup_message_headers_get_one(headers, kBodyLengthHeader) : nullptr;
    auto said = std::make_shared<CallRequest>();
    said->method = method ? method : "";
    if (origin) said->origin = origin;
    said->page_url = uri ? uri : "";
    auto* owned = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
    std::weak_ptr<MemoryRelease> release = memory_release_;
    auto answer = [owned, release, loop = loop_](std::string text) {
      const auto size = static_cast<gint64>(text.size());
      // A large answer's memory goes back once the page has read it all.
      std::function<void()> released;
      if (text.size() >= kLargeCall)
        released = [release, loop] {
          loop->post([release] {
            if (auto r = release.lock()) r->soon();
          });
        };
      GInputStream* stream = owning_stream(std::move(text), std::move(released));
      webkit_uri_scheme_request_finish(owned, stream, size, "text/plain; charset=utf-8");
      g_object_unref(stream);
      g_object_unref(owned);
    };
    AppHandle app(core_);
    auto dispatch = [app, said](std::string body, PageReply reply) {
      PageRequest call;
      call.method = said->method;
      if (said->origin) call.origin = *said->origin;
      call.page_url = said->page_url;
      call.body = std::move(body);
      receive_page_request(app, std::move(call), "main", std::move(reply));
    };
    if (said->page_url.empty()) {
      // Not read at all: a view that is not ours.
      return dispatch({}, std::move(answer));
    }
    GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
    const auto announced = length ? announced_length(length) : std::nullopt;
    read_request_body_async(body, [dispatch, answer, release](Result<std::string> read) mutable {
      if (!read) return answer(page_reply_text(false, ordered_json(read.error())));
      PageReply reply = std::move(answer);
      if (read.value().size() >= kLargeCall) {
        // A large body's memory goes back once the call is answered.
        reply = [release, answered = std::move(reply)](std::string text) {
          answered(std::move(text));
          if (auto r = release.lock()) r->soon();
        };
      }
      dispatch(std::move(read).value(), std::move(reply));
    }, kMaxCallBytes, announced);
    if (body) g_object_unref(body);
  }

  // A call from the page, handed as its text to the platform-neutral bridge.
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self) {
    auto* app = static_cast<GtkApplication*>(self);
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
    // By length: a call may carry a document's text as it is.
    GBytes* bytes = jsc_value_is_string(value) ? jsc_value_to_string_as_bytes(value) : nullptr;
    gsize size = 0;
    const auto* data = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
    const std::string_view message = data ? std::string_view(data, size) : std::string_view();
    const char* uri = app->main_view_ ? webkit_web_view_get_uri(app->main_view_) : nullptr;
    // The memory of a large call or answer goes back once it is answered.
    std::weak_ptr<MemoryRelease> release = app->memory_release_;
    receive_page_message(AppHandle(app->core_), message, "main", uri ? uri : "",
                         [pending, release, large = size >= kLargeCall](const std::string& answer) {
                           pending->answer(answer);
                           if (auto r = release.lock(); r && (large || answer.size() >= kLargeCall)) r->soon();
                         });
    if (bytes) g_bytes_unref(bytes);
    return TRUE;
  }

  // The main frame stays on the application's own pages. Links to the web,
  // mail and telephone go to the opener, within its scope.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* app = static_cast<GtkApplication*>(self);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        (is_own_page(uri) || (uri && std::strcmp(uri, "about:blank") == 0))) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    app->hand_to_opener(uri ? uri : "");
    return TRUE;
  }

  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    static_cast<GtkApplication*>(self)->hand_to_opener(uri ? uri : "");
    return nullptr;
  }

  void hand_to_opener(const std::string& uri) {
    char* scheme = g_uri_parse_scheme(uri.c_str());
    const std::string s = scheme ? scheme : "";
    g_free(scheme);
    if (s != "http" && s != "https" && s != "mailto" && s != "tel") {
      log::debug(kTarget, fmt::format("navigation refused: {}", valid_utf8(uri)));
      return;
    }
    auto* opener = AppHandle(core_).service<services::OpenerService>();
    if (!opener || !core_->context.authority) return;
    config::Caller caller{"main", "main", true, std::string(kOrigin)};
    auto admission = core_->context.authority->test("plugin:opener|open_url", caller);
    if (!admission.ok() ||
        !services::OpenerService::url_allowed(admission.value().allowed, admission.value().denied, uri)) {
      log::warn(kTarget, fmt::format("Not allowed to open url {}", valid_utf8(uri)));
      return;
    }
    auto opened = opener->open_url(uri);
    if (!opened) log::error(kTarget, fmt::format("failed to open {}: {}", valid_utf8(uri), opened.error()));
  }

#if defined(VELLANES_TEST_HOOKS)
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    auto* app = static_cast<GtkApplication*>(self);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, app->core_->context.config.product_name.c_str());
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(&on_automation_create_view), self);
  }

  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self) {
    return static_cast<GtkApplication*>(self)->main_view_;
  }
#endif

  // Closing the window first lets the page write what it has not saved yet
  // (it registers window.__VELLANES_BEFORE_CLOSE__), within a few seconds.
  // A page that answers false keeps the window: it asks the user what to do
  // with changes it could not write, and ends the program itself.
  static gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer self) {
    auto* app = static_cast<GtkApplication*>(self);
    if (app->closing_ || !app->main_view_) return FALSE;
    app->closing_ = true;
    static constexpr const char* kFlush =
        "if (typeof window.__VELLANES_BEFORE_CLOSE__ === 'function') {"
        " return (await window.__VELLANES_BEFORE_CLOSE__()) !== false; }"
        " return true;";
    webkit_web_view_call_async_javascript_function(
        app->main_view_, kFlush, -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          auto* a = static_cast<GtkApplication*>(data);
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
          const bool keep = value && jsc_value_is_boolean(value) && !jsc_value_to_boolean(value);
          if (value) g_object_unref(value);
          g_clear_error(&error);
          if (keep) a->keep_open();
          else a->finish_close();
        },
        app);
    app->close_timeout_ = g_timeout_add(5000, [](gpointer data) -> gboolean {
      auto* a = static_cast<GtkApplication*>(data);
      a->close_timeout_ = 0;
      log::warn(kTarget, "the page did not finish saving within 5 s; closing");
      a->finish_close();
      return G_SOURCE_REMOVE;
    }, app);
    (void)widget;
    return TRUE;
  }

  void keep_open() {
    if (close_timeout_) {
      g_source_remove(close_timeout_);
      close_timeout_ = 0;
    }
    if (closed_) return;
    log::info(kTarget, "the page keeps the window open: it asks about unsaved changes");
    closing_ = false;
  }

  void finish_close() {
    if (close_timeout_) {
      g_source_remove(close_timeout_);
      close_timeout_ = 0;
    }
    auto window = std::dynamic_pointer_cast<GtkAppWindow>(AppHandle(core_).window("main"));
    if (window && !closed_) {
      closed_ = true;
      gtk_widget_destroy(GTK_WIDGET(window->gtk_window()));
    }
  }

  static void on_window_destroyed(GtkWidget*, gpointer self) {
    auto* app = static_cast<GtkApplication*>(self);
    app->main_view_ = nullptr;
    gtk_main_quit();
  }

  void restart() {
    AppHandle app(core_);
    for (auto& service : core_->services) service->on_exit(app);
    char exe[4096];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
      exe[n] = '\0';
      std::vector<std::string> args = services::process_arguments();
      std::vector<char*> argv;
      argv.push_back(exe);
      for (std::size_t i = 1; i < args.size(); ++i) argv.push_back(args[i].data());
      argv.push_back(nullptr);
      GError* error = nullptr;
      if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
        log::error(kTarget, fmt::format("restart failed: {}", error ? error->message : "unknown error"));
        g_clear_error(&error);
      }
    }
    exit_status_ = 0;
    gtk_main_quit();
  }

  std::shared_ptr<AppCore> core_;
  std::shared_ptr<GtkMainLoop> loop_;
  RunOptions options_;
  WebKitWebContext* web_context_ = nullptr;
  WebKitUserContentManager* user_content_ = nullptr;
  WebKitWebView* main_view_ = nullptr;
  int exit_status_ = 0;
  bool closing_ = false;
  bool closed_ = false;
  guint close_timeout_ = 0;
  std::shared_ptr<MemoryRelease> memory_release_ = std::make_shared<MemoryRelease>(AppHandle(core_));
};

}  // namespace

Result<std::unique_ptr<Application>> build_application(Builder& builder, config::ApplicationContext context,
                                                         RunOptions options) {
  auto loop = std::make_shared<GtkMainLoop>();
  // The shell's own services: events, application facts and the window.
  builder.plugin(std::make_unique<services::EventService>())
      .plugin(std::make_unique<services::AppInfoService>())
      .plugin(std::make_unique<services::WindowService>());
  auto paths = paths_for(context.config.identifier);
  auto core = builder.assemble(std::move(context), std::move(paths), loop);
  auto status = setup_services(AppHandle(core));
  if (!status.ok()) return fail(status.error());
  if (!core->exit_before_window) {
    if (!gtk_init_check(nullptr, nullptr)) return fail("no display could be opened (is DISPLAY set?)");
  }
  return std::unique_ptr<Application>(std::make_unique<GtkApplication>(core, loop, options));
}

}  // namespace vellanes::shell::gtk
