/*
 * Runs has_render_node over small folders made under the test's temporary directory, one for each
 * row of the case table.
 */
#include "shell/gtk/render_node.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace vellanes::shell::gtk {
namespace {

struct Devices {
  const char* name;
  std::vector<std::string> entries;  // empty: the folder itself is missing
  // Decides whether the folder is made at all, so true with no entries gives an existing but empty
  // folder.
  bool folder;
  bool render_node;
};

class RenderNode : public ::testing::TestWithParam<Devices> {};

TEST_P(RenderNode, IsARenderDeviceInTheFolder) {
  const auto& c = GetParam();
  const auto root = std::filesystem::path(::testing::TempDir()) / (std::string("dri-") + c.name);
  // Clears what an interrupted earlier run may have left, which could otherwise change the result.
  std::filesystem::remove_all(root);
  if (c.folder) {
    std::filesystem::create_directories(root);
    // The entries are ordinary one-byte files: the function looks at names, not at device types.
    for (const auto& entry : c.entries) std::ofstream(root / entry).put('\0');
  }
  EXPECT_EQ(has_render_node(root), c.render_node);
  std::filesystem::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderNode,
                         ::testing::Values(Devices{"missing", {}, false, false}, Devices{"empty", {}, true, false},
                                           Devices{"card_only", {"card0", "by-path"}, true, false},
                                           Devices{"render", {"card0", "renderD128"}, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vellanes::shell::gtk
