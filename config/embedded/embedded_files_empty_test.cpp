// A table generated from a folder that did not exist: no files, and requests
// fail once even the index page is missing.
#include <gtest/gtest.h>

#include "config/embedded/embedded_files.hpp"
#include "shell/core/logging.hpp"

namespace vellanes::config {
namespace {

TEST(EmptyEmbeddedFileTable, HasNoFiles) {
  const EmbeddedFileTable& table = embedded_files();
  EXPECT_TRUE(table.list_files().empty());
  EXPECT_EQ(table.find_file("/index.html"), std::nullopt);
  EXPECT_TRUE(table.script_hashes_for("/index.html").empty());
}

TEST(EmptyEmbeddedFileTable, RequestsFailAfterEveryFallback) {
  log::Capture capture;
  EXPECT_EQ(serve_request(embedded_files(), "/"), std::nullopt);
  EXPECT_EQ(capture.messages(),
            (std::vector<std::string>{"Asset `/index.html` not found; fallback to `/index.html.html`",
                                      "Asset `/index.html.html` not found; fallback to `/index.html/index.html`",
                                      "Asset `/index.html/index.html` not found; fallback to `/index.html`"}));
  EXPECT_EQ(serve_request(embedded_files(), "/settings"), std::nullopt);
}

}  // namespace
}  // namespace vellanes::config
