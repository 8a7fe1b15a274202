#pragma once
// Opens addresses and files with the desktop's default handlers, never
// through a shell, and reveals files in their folder.
#include <functional>
#include <string>

#include "shell/core/app.hpp"

namespace vellanes::shell::services {

class OpenerService : public Service {
 public:
  // How an address or file is handed to the desktop; replaceable for tests.
  using Launcher = std::function<Status(const std::string& what, const std::string& uri)>;
  OpenerService();
  explicit OpenerService(Launcher launcher) : launch_(std::move(launcher)) {}

  std::string_view name() const override { return "opener"; }
  bool handle(AppHandle app, const std::string& command, Invocation& call) override;
  std::vector<std::string> page_scripts(AppHandle app) const override;

  // The scope test of open_url, also used for links the page navigates to.
  static bool url_allowed(const std::vector<json>& allowed, const std::vector<json>& denied, const std::string& url);
  Status open_url(const std::string& url) { return launch_("url", url); }

 private:
  Launcher launch_;
};

}  // namespace vellanes::shell::services
