#include "shell/core/page_bridge.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace vellanes::shell {
namespace {

TEST(PageReplyText, RecordsAreJsonAndADocumentsTextTravelsUnescaped) {
  EXPECT_EQ(page_reply_text(true, ordered_json{{"a", 1}}), R"({"ok":true,"value":{"a":1}})");
  EXPECT_EQ(page_reply_text(false, ordered_json("it does not exist")), R"({"ok":false,"error":"it does not exist"})");

  const std::string text = "[{\"text\":\"Grüße \\\"x\\\"\"}]";
  ordered_json record = ordered_json::object();
  record["target"] = "/docs/list.vel";
  record["content"] = ordered_json::binary(std::vector<std::uint8_t>(text.begin(), text.end()));
  record["version"] = "1:2:3:4";
  EXPECT_EQ(page_reply_text(true, record),
            "\x01" R"({"key":"content","value":{"target":"/docs/list.vel","version":"1:2:3:4"}})" "\n" + text);
}

// A document's text sent as it is: quotes, backslashes, control characters
// other than NUL, a line end of each kind, the replacement character and text
// beyond the basic plane.
const std::string kAwkward =
    "[{\"text\":\"\\\"quoted\\\" \\\\ back\\\\slash\"}]\n\"raw \\ \t\r\n\x01\x02\x1b\x1f\x7f "
    "Gr\xC3\xBC\xC3\x9F" "e \xEF\xBF\xBD \xF0\x9F\x98\x80 \xF0\x9D\x84\x9E \xE2\x80\xA8\xE2\x80\xA9 \\u0041 \\n";

std::string call_with_text(std::string_view line, std::string_view text) {
  return "\x01" + std::string(line) + "\n" + std::string(text);
}

TEST(ReadPageMessage, ACallsTextMemberArrivesByteForByteAndIsReadAsAnyArgument) {
  auto message = read_page_message(
      call_with_text(R"({"cmd":"atomic_write","args":{"filePath":"/d/a.vel","expectedVersion":"1:2"},"bytes":false,"text":"content"})",
                     kAwkward));
  ASSERT_TRUE(message.ok()) << message.error();
  EXPECT_EQ(message.value().command, "atomic_write");
  EXPECT_FALSE(message.value().bytes_payload);
  EXPECT_EQ(message.value().arguments, (json{{"filePath", "/d/a.vel"}, {"expectedVersion", "1:2"}, {"content", kAwkward}}));

  // An empty text, and a text that holds the mark and line ends of its own.
  auto empty = read_page_message(call_with_text(R"({"cmd":"c","args":{},"text":"t"})", ""));
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_EQ(empty.value().arguments, (json{{"t", ""}}));
  auto marked = read_page_message(call_with_text(R"({"cmd":"c","text":"t"})", "\x01{\"cmd\":\"x\"}\n\n"));
  ASSERT_TRUE(marked.ok()) << marked.error();
  EXPECT_EQ(marked.value().arguments, (json{{"t", "\x01{\"cmd\":\"x\"}\n\n"}}));
}

// A request's body handed over whole: its text member becomes the argument
// in the body's own memory (a document's text is not copied again).
TEST(ReadPageMessage, ABodysTextMemberStaysInTheBodysMemory) {
  const std::string text(3'000'000, 'x');
  std::string body = call_with_text(R"({"cmd":"c","args":{"a":1},"text":"t"})", text);
  const char* memory = body.data();
  auto message = read_page_message(std::move(body));
  ASSERT_TRUE(message.ok()) << message.error();
  const auto& member = message.value().arguments.at("t").get_ref<const std::string&>();
  EXPECT_EQ(member, text);
  EXPECT_EQ(member.data(), memory);
  EXPECT_EQ(message.value().arguments.at("a"), 1);
}

TEST(ReadPageMessage, ACallWithATextMemberIsRefusedWhenItsShapeIsWrong) {
  const std::string shape = R"(Malformed command call: expected {"cmd": text, "args": object}: )";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\x01{\"cmd\":\"c\",\"text\":\"t\"}", "the call's line has no end"},
      {call_with_text("not json", "x"), "not valid JSON"},
      {call_with_text(R"({"cmd":"c","args":{}})", "x"), "missing required key text"},
      {call_with_text(R"({"cmd":"c","args":{},"text":5})", "x"), "invalid type for text: expected a string"},
      {call_with_text(R"({"cmd":7,"text":"t"})", "x"), "invalid type for cmd: expected a string"},
      {call_with_text(R"({"cmd":"c","args":[1],"bytes":true,"text":"t"})", "x"), "a call with bytes has no text member"},
      {call_with_text(R"({"cmd":"c","args":{"t":"other"},"text":"t"})", "x"), "`t` is given twice"},
      {call_with_text(R"({"cmd":"c","text":"t"})", "ok \xC3\x28"), "the text of `t` is not UTF-8 (byte 4)"},
      {call_with_text(R"({"cmd":"c","text":"t"})", std::string(20, 'a') + "\xED\xA0\x80"), "the text of `t` is not UTF-8 (byte 21)"},
  };
  for (const auto& [text, reason] : cases) {
    auto message = read_page_message(text);
    ASSERT_FALSE(message.ok()) << text;
    EXPECT_EQ(message.error(), shape + reason) << text;
  }
}

// A body read in the pieces its stream gives, up to the limit and no further.
TEST(ReadRequestBody, TakesTheWholeBodyUpToTheLimitAndRefusesALongerOne) {
  struct Case {
    const char* name;
    std::size_t size, limit, piece;
    bool ok;
  };
  const Case cases[] = {
      {"empty", 0, 10, 4, true},
      {"in small pieces", 3'000'001, 4'000'000, 4096, true},
      {"in pieces as large as asked", 3'000'001, 4'000'000, std::size_t(-1), true},
      {"exactly the limit", 2'500'000, 2'500'000, 333, true},
      {"one byte over", 2'500'001, 2'500'000, std::size_t(-1), false},
      {"far over, never held whole", 64'000'000, 1'000'000, std::size_t(-1), false},
  };
  for (const auto& c : cases) {
    std::size_t given = 0;
    auto read = [&](char* into, std::size_t size) -> Result<std::size_t> {
      const std::size_t n = std::min({size, c.piece, c.size - given});
      for (std::size_t i = 0; i < n; ++i) into[i] = static_cast<char>('a' + (given + i) % 26);
      given += n;
      return n;
    };
    auto body = read_request_body(read, c.limit);
    ASSERT_EQ(body.ok(), c.ok) << c.name;
    if (c.ok) {
      ASSERT_EQ(body.value().size(), c.size) << c.name;
      for (std::size_t i = 0; i < c.size; i += 99'991) ASSERT_EQ(body.value()[i], static_cast<char>('a' + i % 26)) << c.name;
    } else {
      EXPECT_EQ(body.error(), fmt::format("The call's body is longer than {} bytes", c.limit)) << c.name;
      EXPECT_LE(given, c.limit + 1) << c.name;
    }
  }

  auto broken = read_request_body([](char*, std::size_t) -> Result<std::size_t> { return fail("the stream was closed"); });
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error(), "The call's body could not be read: the stream was closed");
}

// Every read is a turn of the main loop: a long body from a stream that gives
// what is asked comes in a few reads that grow with it, not a read per MiB.
TEST(ReadRequestBody, ReadsALongBodyInFewGrowingPieces) {
  struct Case {
    std::size_t size, reads;
  };
  const Case cases[] = {{0, 1}, {1'000, 2}, {5'435'327, 5}, {std::size_t{64} << 20, 8}, {(std::size_t{200} << 20) + 1, 11}};
  for (const auto& c : cases) {
    std::size_t given = 0, reads = 0, longest = 0;
    auto read = [&](char* into, std::size_t size) -> Result<std::size_t> {
      ++reads;
      longest = std::max(longest, size);
      const std::size_t n = std::min(size, c.size - given);
      std::memset(into, 'x', n);
      given += n;
      return n;
    };
    auto body = read_request_body(read, std::size_t{512} << 20);
    ASSERT_TRUE(body.ok()) << c.size;
    EXPECT_EQ(body.value().size(), c.size);
    EXPECT_EQ(reads, c.reads) << c.size;
    EXPECT_LE(longest, std::size_t{64} << 20) << c.size;
  }
}

// A body whose length was announced goes into memory reserved for it once:
// every piece lands right after the one before it in the same block, no room
// is asked for past the end but the byte that shows it, and the body handed
// over is that block. A wrong length is only a guide: the body is read whole
// all the same, within the limit.
TEST(ReadRequestBody, HoldsABodyOfTheAnnouncedLengthInOneBlockWithNoRoomPastItsEnd) {
  struct Case {
    const char* name;
    std::size_t size;
    std::optional<std::size_t> announced;
    bool one_block;
  };
  const std::size_t mib = std::size_t{1} << 20;
  const Case cases[] = {
      {"as announced", 5'435'329, 5'435'329, true},
      {"as announced, in one piece", 700'000, 700'000, true},
      {"empty", 0, 0, false},
      {"shorter than announced", 3 * mib, 9 * mib, true},
      {"longer than announced", 5 * mib + 17, 2 * mib, false},
      {"announced far over the limit", 2 * mib, std::size_t{1} << 40, true},
      {"not announced", 5 * mib, std::nullopt, false},
  };
  for (const auto& c : cases) {
    std::size_t given = 0, asked = 0;
    const char* first = nullptr;
    bool contiguous = true;
    auto read = [&](char* into, std::size_t size) -> Result<std::size_t> {
      if (!first) first = into;
      contiguous = contiguous && into == first + given;
      asked += size;
      const std::size_t n = std::min(size, c.size - given);
      for (std::size_t i = 0; i < n; ++i) into[i] = static_cast<char>('a' + (given + i) % 26);
      given += n;
      return n;
    };
    auto body = read_request_body(read, std::size_t{512} << 20, c.announced);
    ASSERT_TRUE(body.ok()) << c.name;
    ASSERT_EQ(body.value().size(), c.size) << c.name;
    for (std::size_t i = 0; i < c.size; i += 99'991) ASSERT_EQ(body.value()[i], static_cast<char>('a' + i % 26)) << c.name;
    if (c.one_block) {
      EXPECT_TRUE(contiguous) << c.name;
      EXPECT_EQ(body.value().data(), first) << c.name;
    }
    if (c.announced == c.size) {
      EXPECT_EQ(asked, c.size + 1) << c.name;
    }
  }

  // The limit holds whatever was announced.
  std::size_t given = 0;
  auto endless = [&](char* into, std::size_t size) -> Result<std::size_t> {
    std::memset(into, 'x', size);
    given += size;
    return size;
  };
  auto over = read_request_body(endless, 3'000'000, 1'000);
  ASSERT_FALSE(over.ok());
  EXPECT_LE(given, 3'000'001u);
}

TEST(AnnouncedLength, IsDigitsAloneElseNone) {
  const std::pair<std::string_view, std::optional<std::size_t>> cases[] = {
      {"0", 0},           {"5435329", 5'435'329}, {"007", 7},         {"", std::nullopt},
      {" 5", std::nullopt}, {"5 ", std::nullopt},  {"-5", std::nullopt}, {"+5", std::nullopt},
      {"5e3", std::nullopt}, {"0x10", std::nullopt}, {"99999999999999999999", std::nullopt},
  };
  for (const auto& [value, length] : cases) EXPECT_EQ(announced_length(value), length) << value;
}

}  // namespace
}  // namespace vellanes::shell
