#pragma once
// Everything the application knows about itself before it reads any file,
// built once at start-up on a thread of its own and read-only afterwards.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "types/json.hpp"

namespace vellanes::config {

class EmbeddedFileTable;
class PermissionAuthority;
class PermissionCatalogue;

struct WindowSettings {
  std::string label = "main";
  std::string title;
  std::string url = "index.html";
  double width = 800;
  double height = 600;
  bool maximized = false;
  bool visible = true;
  bool create = true;
  bool center = false;
  bool fullscreen = false;
  bool transparent = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focus = true;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool drag_drop_enabled = true;
};

struct CompiledConfiguration {
  std::string product_name;
  std::string executable_name;
  std::string version;
  std::string identifier;
  std::vector<WindowSettings> windows;
  std::string dev_url;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
  ordered_json plugins;  // service name -> settings; only "updater" / "pubkey"
};

struct SemanticVersion {
  unsigned major = 0, minor = 0, patch = 0;
};

struct PackageInformation {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

struct WindowIcon {
  std::span<const std::uint8_t> rgba;  // rows from the top, 8-bit RGBA
  unsigned width = 0;
  unsigned height = 0;
};

struct ApplicationContext {
  CompiledConfiguration config;
  PackageInformation package;
  WindowIcon window_icon;
  const EmbeddedFileTable* assets = nullptr;
  std::shared_ptr<const PermissionAuthority> authority;
};

// The generated builder: fixed data, cannot fail.
ApplicationContext build_generated_context();
// The body of the start-up thread that builds the context.
ApplicationContext generated_context_thread_body();

}  // namespace vellanes::config
