/*
 * Exercises the reader against real files, links, a FIFO and a socket in a temporary folder that
 * each test gets for itself. The tests cover the reason given for each refused path, the bytes and
 * resolved path that come back through links, and the token's changes when a file is rewritten,
 * replaced or removed. Tokens from the reader and from current_file_version are compared with each
 * other, as both must agree on an unchanged file.
 */
#include "shell/core/regular_file.hpp"

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vellanes::shell {
namespace {

namespace fs = std::filesystem;

class RegularFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array, and `dir` is
    // set only after the call.
    char pattern[] = "/tmp/vellanes-regular-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  void put(const std::string& name, const std::string& content) const {
    // The temporary stream is closed at the end of this statement, so the content is in the file
    // when put returns.
    std::ofstream(path(name), std::ios::binary) << content;
  }
  fs::path dir;
};

// Every kind of path that is not a readable regular file is refused at once,
// with what it is; none of them makes the caller wait.
TEST_F(RegularFileTest, RefusesWhatIsNotARegularFileWithoutWaiting) {
  ASSERT_EQ(::mkfifo(path("fifo.vel").c_str(), 0600), 0);
  fs::create_directory(path("folder.vel"));
  // gone.vel is never created, which leaves this link dangling.
  fs::create_symlink(path("gone.vel"), path("dangling.vel"));
  fs::create_symlink(path("loop-b.vel"), path("loop-a.vel"));
  fs::create_symlink(path("loop-a.vel"), path("loop-b.vel"));
  put("plain", "x");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = path("socket.vel");
  // Strictly less, because copy adds no NUL: the zeroed address must keep at least one zero byte
  // after the path.
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  // The path below "plain" uses a regular file as a folder, which the system reports as ENOTDIR
  // rather than ENOENT; both must read as not existing.
  const std::pair<std::string, std::string> cases[] = {
      {path("missing.vel"), "it does not exist"},
      {path("plain") + "/inside.vel", "it does not exist"},
      {path("folder.vel"), "it is a folder"},
      {path("fifo.vel"), "it is not a regular file"},
      {socket_path, "it is not a regular file"},
      {"/dev/null", "it is not a regular file"},
      {path("dangling.vel"), "it is a symbolic link to a missing file"},
      {path("loop-a.vel"), "its symbolic links form a loop"},
  };
  for (const auto& [file, expected] : cases) {
    auto result = read_regular_file(file);
    ASSERT_FALSE(result.ok()) << file;
    EXPECT_EQ(result.error(), expected) << file;
  }
  ::close(sock);
}

TEST_F(RegularFileTest, ReadsTheBytesThroughLinksAndNamesTheFileThatWasRead) {
  fs::create_directory(path("real"));
  // The length is given because the literal holds a NUL: 9 counts its 8 characters and the closing
  // NUL. With the byte 0xff, which is never valid UTF-8, this shows that content is not treated as
  // text.
  const std::string bytes = std::string("[\"a\xff\"]\0z", 9);
  std::ofstream(path("real/doc.vel"), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  fs::create_symlink(path("real/doc.vel"), path("link.vel"));
  // A relative target is looked up from the link's own folder, so this one passes through link.vel
  // to real/doc.vel.
  fs::create_symlink("link.vel", path("link-to-link.vel"));

  for (const char* name : {"real/doc.vel", "link.vel", "link-to-link.vel"}) {
    auto file = read_regular_file(path(name));
    ASSERT_TRUE(file.ok()) << name << ": " << file.error();
    EXPECT_EQ(std::string(file.value().bytes.begin(), file.value().bytes.end()), bytes) << name;
    // The expected path is made canonical too, as the temporary folder may itself lie behind a
    // link.
    EXPECT_EQ(file.value().resolved_path, fs::canonical(path("real/doc.vel")).string()) << name;
    EXPECT_EQ(file.value().version, current_file_version(path("real/doc.vel"))) << name;
  }

  // With a size of 0 the reader has to make room before its first read.
  put("empty.vel", "");
  auto empty = read_regular_file(path("empty.vel"));
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty.value().bytes.empty());
}

TEST_F(RegularFileTest, TheVersionChangesWhenTheFileIsWrittenOrReplaced) {
  put("doc.vel", "one");
  const auto first = current_file_version(path("doc.vel"));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(read_regular_file(path("doc.vel")).value().version, *first);

  // Rewritten in place with the same size: the modification time differs.
  ::usleep(2000);
  put("doc.vel", "two");
  const auto rewritten = current_file_version(path("doc.vel"));
  EXPECT_NE(rewritten, first);

  // Replaced by another file with the same content and times.
  put("other.vel", "two");
  // Both files exist at once before the rename, so their inodes differ, and the token with them,
  // even at the same size of 3 bytes.
  fs::rename(path("other.vel"), path("doc.vel"));
  EXPECT_NE(current_file_version(path("doc.vel")), rewritten);

  fs::remove(path("doc.vel"));
  EXPECT_EQ(current_file_version(path("doc.vel")), std::nullopt);
}

}  // namespace
}  // namespace vellanes::shell
