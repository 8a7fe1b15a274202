#include "shell/services/opener_service.hpp"

#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "config/permissions/authority.hpp"
#include "shell/core/logging.hpp"
#include "shell/services/path_scope.hpp"
#include "shell/services/service_args.hpp"

namespace vellanes::shell::services {
namespace {

constexpr std::string_view kTarget = "vellane_lib::shell::opener";

Status launch_with_desktop(const std::string& what, const std::string& uri) {
#if defined(VELLANES_TEST_HOOKS)
  // A recording hook for end-to-end runs, where no browser must start.
  if (const char* record = std::getenv("VELLANES_OPENER_RECORD"); record && *record) {
    std::ofstream(record, std::ios::app) << what << ' ' << uri << '\n';
    return success();
  }
#endif
  GError* error = nullptr;
  if (what == "reveal") {
    // The desktop's file manager shows the item selected; else open its folder.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus) {
      GVariantBuilder items;
      g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
      g_variant_builder_add(&items, "s", uri.c_str());
      GVariant* result = g_dbus_connection_call_sync(
          bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
          "ShowItems", g_variant_new("(ass)", &items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      g_object_unref(bus);
      if (result) {
        g_variant_unref(result);
        return success();
      }
    }
    GFile* file = g_file_new_for_uri(uri.c_str());
    GFile* parent = g_file_get_parent(file);
    char* parent_uri = parent ? g_file_get_uri(parent) : g_strdup(uri.c_str());
    gboolean ok = g_app_info_launch_default_for_uri(parent_uri, nullptr, &error);
    g_free(parent_uri);
    if (parent) g_object_unref(parent);
    g_object_unref(file);
    if (!ok) {
      std::string message = error ? error->message : "unknown error";
      g_clear_error(&error);
      return fail(message);
    }
    return success();
  }
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    return fail(message);
  }
  return success();
}

std::string file_uri(const std::string& path) {
  char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = uri ? uri : "";
  g_free(uri);
  return out;
}

}  // namespace

OpenerService::OpenerService() : launch_(launch_with_desktop) {}

bool OpenerService::url_allowed(const std::vector<json>& allowed, const std::vector<json>& denied,
                                const std::string& url) {
  auto matches = [&](const std::vector<json>& values) {
    for (const auto& v : values)
      if (auto pattern = text_arg(v, "url"); pattern && config::wildcard_match(pattern.value(), url))
        return true;
    return false;
  };
  return !matches(denied) && matches(allowed);
}

bool OpenerService::handle(AppHandle, const std::string& command, Invocation& call) {
  auto& r = *call.responder;
  const auto& args = call.arguments;
  if (command == "open_url") {
    auto url = text_arg(args, "url");
    if (!url) return r.reject(url.error()), true;
    if (!url_allowed(call.allowed_scopes, call.denied_scopes, url.value()))
      return r.reject(fmt::format("Not allowed to open url {}", url.value())), true;
    auto opened = launch_("url", url.value());
    if (!opened) return r.reject(opened.error()), true;
    r.resolve(nullptr);
    return true;
  }
  if (command == "open_path") {
    auto path = path_arg(args, "path");
    if (!path) return r.reject(path.error()), true;
    std::filesystem::path p(path.value());
    if (!p.is_absolute() || !PathScope(call.allowed_scopes, call.denied_scopes).allows(p.lexically_normal().string()))
      return r.reject(fmt::format("Not allowed to open path {}", path.value())), true;
    auto opened = launch_("path", file_uri(p.lexically_normal().string()));
    if (!opened) return r.reject(opened.error()), true;
    r.resolve(nullptr);
    return true;
  }
  if (command == "reveal_item_in_dir") {
    std::vector<std::string> paths;
    if (auto it = args.find("paths"); it != args.end() && it->is_array()) {
      for (auto& p : *it) {
        auto path = read_path_text(p, "paths");
        if (!path) return r.reject(path.error()), true;
        paths.push_back(std::move(path).value());
      }
    } else if (args.contains("path")) {
      auto one = path_arg(args, "path");
      if (!one) return r.reject(one.error()), true;
      paths.push_back(std::move(one).value());
    }
    if (paths.empty()) return r.reject("missing required key paths"), true;
    for (const auto& p : paths) {
      if (!std::filesystem::path(p).is_absolute()) return r.reject(fmt::format("path must be absolute: {}", p)), true;
      auto shown = launch_("reveal", file_uri(p));
      if (!shown) return r.reject(shown.error()), true;
    }
    r.resolve(nullptr);
    return true;
  }
  return false;
}

std::vector<std::string> OpenerService::page_scripts(AppHandle) const {
  // Links with target "_blank" (or clicked with Ctrl or Shift) open in the
  // default application instead of the page.
  return {R"JS((() => {
  document.addEventListener('click', (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const path = e.composedPath ? e.composedPath() : [];
    const a = path.find((el) => el instanceof HTMLAnchorElement);
    if (!a || !a.href) return;
    if (!(a.target === '_blank' || e.ctrlKey || e.shiftKey)) return;
    let url;
    try { url = new URL(a.href); } catch { return; }
    if (!['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) return;
    e.preventDefault();
    window.__VELLANES__ && window.__VELLANES__.invoke('plugin:opener|open_url', { url: url.toString() }).catch((err) => console.error(err));
  });
})();)JS"};
}

}  // namespace vellanes::shell::services
