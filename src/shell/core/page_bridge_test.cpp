#include "shell/core/page_bridge.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vellanes::shell
