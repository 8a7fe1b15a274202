#pragma once
// The updater service as the shell registers it. It offers the page no
// commands of its own (the native update commands do the work); it checks at
// start-up that the compiled configuration carries its public key.
#include "shell/core/app.hpp"

namespace vellanes::shell::updater {

class UpdaterService : public Service {
 public:
  std::string_view name() const override { return "updater"; }
  Status setup(AppHandle app) override {
    const auto& plugins = app.context().config.plugins;
    if (!plugins.contains("updater") || !plugins["updater"].contains("pubkey") ||
        !plugins["updater"]["pubkey"].is_string())
      return fail("the updater's public key is missing from the configuration");
    return success();
  }
};

}  // namespace vellanes::shell::updater
