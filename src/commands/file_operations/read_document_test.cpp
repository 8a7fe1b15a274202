/*
 * Runs read_document on real files in a temporary folder and locate_in_document on bare text. The
 * first two tests cover what comes back for a good file and the exact wording of two refusals, one
 * for the kind of path and one for the content. The last goes through cut-off document texts, the
 * only kind the locator is given.
 */
#include "commands/file_operations/read_document.hpp"

#include <filesystem>
#include <fstream>
#include <optional>
#include <tuple>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "shell/core/logging.hpp"
#include "shell/core/regular_file.hpp"

namespace vellanes::commands::file_operations {
namespace {

namespace fs = std::filesystem;

TEST(ReadDocument, GivesTheBytesTheFileReadAndItsVersionOrSaysWhatThePathIs) {
  // An array and not a pointer to a literal, because mkdtemp writes the final name over the X's.
  char pattern[] = "/tmp/vellanes-read-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  std::ofstream(dir / "list.vel", std::ios::binary) << "[]";
  fs::create_symlink(dir / "list.vel", dir / "link.vel");
  // Opening a pipe for reading normally waits for a writer, and there is none here, so a reader
  // that opened it that way would hang instead of failing.
  ASSERT_EQ(::mkfifo((dir / "pipe.vel").c_str(), 0600), 0);

  log::Capture capture;
  auto read = read_document((dir / "link.vel").string());
  ASSERT_TRUE(read.ok()) << read.error();
  const auto& record = read.value();
  // Read through the link, yet the target must be the file behind it. canonical also resolves
  // links in the path of the temporary folder itself.
  EXPECT_EQ(record["target"], fs::canonical(dir / "list.vel").string());
  // Must equal a version taken from the file afresh, or a later save that compares the two would
  // see a change nobody made.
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

// Bytes that are not UTF-8 text are refused, naming where they are, rather
// than replaced (and written back replaced).
TEST(ReadDocument, BytesThatAreNotTextAreRefusedSayingWhere) {
  char pattern[] = "/tmp/vellanes-read-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path dir = pattern;
  // Everything before the bad byte, so its size is that byte's offset. ü and ß take two bytes
  // each, which shows that the position counts bytes and not characters.
  const std::string head = R"([{"id":"a","text":"Grüße"},{"id":"b","text":"caf)";
  // 0xE9 announces a three-byte sequence in UTF-8, but a quote follows, so the text is invalid at
  // exactly this byte.
  std::ofstream(dir / "latin.vel", std::ios::binary) << head << '\xe9' << R"("}])";
  auto read = read_document((dir / "latin.vel").string());
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "it holds bytes that are not UTF-8 text (item 2, field \"text\", byte " +
                              std::to_string(head.size() + 1) + "); they would be lost when it is saved");
  fs::remove_all(dir);
}

TEST(ReadDocument, APlaceInADocumentTextIsAnItemAndAField) {
  // The odd ones: a key that is still open gives no field, an escaped quote does not end a value,
  // a bare number counts as an item, and strings directly in the list are items without a field.
  const std::tuple<std::string, int, std::optional<std::string>> cases[] = {
      {"", 0, std::nullopt},
      {"[", 0, std::nullopt},
      {R"([{"id":"a","te)", 1, std::nullopt},
      {R"([{"id":"a","text":"x)", 1, "text"},
      {R"([{"id":"a","text":"a \" b, c: d)", 1, "text"},
      {R"([{"id":"a"},{"id":"b","parent_id":"root","text":[1,{"x":)", 2, "text"},
      {R"([{"id":"a"}, 7, {"id":)", 3, "id"},
      {R"(["a\u00e9", "b)", 2, std::nullopt},
  };
  for (const auto& [prefix, item, field] : cases) {
    const auto place = locate_in_document(prefix);
    EXPECT_EQ(place.item, item) << prefix;
    EXPECT_EQ(place.field, field) << prefix;
  }
}

}  // namespace
}  // namespace vellanes::commands::file_operations
