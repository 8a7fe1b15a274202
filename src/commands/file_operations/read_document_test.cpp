#include "commands/file_operations/read_document.hpp"

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "shell/core/logging.hpp"
#include "shell/core/regular_file.hpp"

namespace vellanes::commands::file_operations {
namespace {

namespace fs = std::filesystem;

TEST(ReadDocument, GivesTheBytesTheFileReadAndItsVersionOrSaysWhatThePathIs) {
  char pattern[] = "/tmp/vellanes-read-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  std::ofstream(dir / "list.vel", std::ios::binary) << "[]";
  fs::create_symlink(dir / "list.vel", dir / "link.vel");
  ASSERT_EQ(::mkfifo((dir / "pipe.vel").c_str(), 0600), 0);

  log::Capture capture;
  auto read = read_document((dir / "link.vel").string());
  ASSERT_TRUE(read.ok()) << read.error();
  const auto& record = read.value();
  EXPECT_EQ(record["target"], fs::canonical(dir / "list.vel").string());
  EXPECT_EQ(record["version"], *shell::current_file_version((dir / "list.vel").string()));
  ASSERT_TRUE(record["content"].is_binary());
  EXPECT_EQ(record["content"].get_binary(), (std::vector<std::uint8_t>{'[', ']'}));
  EXPECT_TRUE(capture.contains("📖 READ_DOCUMENT - Reading document"));

  auto pipe = read_document((dir / "pipe.vel").string());
  ASSERT_FALSE(pipe.ok());
  EXPECT_EQ(pipe.error(), "it is not a regular file");
  EXPECT_TRUE(capture.contains("❌ READ_DOCUMENT - " + (dir / "pipe.vel").string() + ": it is not a regular file"));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vellanes::commands::file_operations
