#pragma once
#include "shell/core/app.hpp"

namespace vellanes::shell::services {

// File-system access within the scopes the permission authority hands over.
// Every path must be absolute; it is normalised before the scope test.
class FsService : public Service {
 public:
  std::string_view name() const override { return "fs"; }
  bool handle(AppHandle app, const std::string& command, Invocation& call) override;
};

}  // namespace vellanes::shell::services
