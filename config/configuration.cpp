/*
 * Fills one ApplicationContext from literals: the configuration, the package data, the window
 * icon, the embedded file table and the permission authority. build_generated_context does the
 * work and returns the context by value; generated_context_thread_body only forwards to it. The
 * context points at the file table and views the icon's pixels without copying them, so both must
 * outlive it.
 */
#include <cstdio>
#include <memory>

#include "config/context.hpp"
#include "config/embedded/embedded_files.hpp"
#include "config/permissions/authority.hpp"
#include "config/permissions/catalogue.hpp"
#include "config/window_icon.hpp"

namespace vellanes::config {
namespace {

// The updater's minisign public key, Base64 of the two-line key text. Only
// the public half is part of the program. The test build carries the key that
// the test script generated, so that its tests can sign packages.
#if defined(VELLANES_TEST_HOOKS) && defined(VELLANES_TEST_UPDATER_PUBKEY)
constexpr const char* kUpdaterPublicKey = VELLANES_TEST_UPDATER_PUBKEY;
#elif defined(VELLANES_TEST_HOOKS)
#error "the test build needs VELLANES_TEST_UPDATER_PUBKEY"
#else
constexpr const char* kUpdaterPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQUZCOUNBNTJERjNBQ0ZGQwpSV1Q4enpyZlVzcTVyd21wZHJhMnR2N0Rx"
    "SzQ0WjBuNGMrUDdFYXdpdlU5QStKUjhiKzBLNnZSSwo=";
#endif

// Fields left out here keep the defaults of WindowSettings. The window is created hidden, against
// the default, so it stays unseen until it is shown explicitly.
WindowSettings main_window() {
  WindowSettings w;
  w.label = "main";
  w.title = "Vellanes";
  w.url = "index.html";
  w.width = 800;
  w.height = 600;
  w.maximized = true;
  w.visible = false;
  return w;
}

// Fields fill from the left and a part that does not match stays zero: "0.8.6" gives 0, 8, 6,
// while "1.2" gives 1, 2, 0.
SemanticVersion parse_version(const char* text) {
  SemanticVersion v;
  std::sscanf(text, "%u.%u.%u", &v.major, &v.minor, &v.patch);
  return v;
}

}  // namespace

ApplicationContext build_generated_context() {
  ApplicationContext context;
  auto& c = context.config;
  c.product_name = "Vellanes";
  c.executable_name = "Vellanes";
  // The package data below repeats this version in parsed form, so a new version has to be entered
  // in both places.
  c.version = "0.8.6";
  c.identifier = "com.vellanes";
  c.windows = {main_window()};
  c.dev_url = "http://localhost:1420/";
  c.frontend_dist = "../dist";
  c.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                    "icons/icon.ico"};
  c.plugins = ordered_json::object();
  c.plugins["updater"] = ordered_json{{"pubkey", kUpdaterPublicKey}};

  context.assets = &embedded_files();

  auto& p = context.package;
  p.name = "Vellanes";
  p.version = parse_version("0.8.6");
  p.authors = "Vellanes makers";
  p.description = "Vellanes is a desktop application to manage your todo lists and print them.";
  p.crate_name = "Vellanes";

  context.authority = build_permission_authority();
  context.window_icon = WindowIcon{kWindowIconRgba, kIconSize, kIconSize};
  return context;
}

ApplicationContext generated_context_thread_body() { return build_generated_context(); }

}  // namespace vellanes::config
