/*
 * Checks which JSON values each argument type accepts and the exact wording of nearly every
 * refusal. Most tests go through read_arg, which parses a JSON text and reads one key for the
 * command "cmd", and through expect_refusals, which compares the whole error text for a list of
 * inputs. Since whole texts are compared, any change to a message in the readers has to be made
 * here as well.
 */
#include "app/command_args.hpp"

#include <gtest/gtest.h>

namespace vellanes::app {
namespace {

using commands::mqtt::Auth;

// Reads `key` as T from `arguments` (JSON text) for the command "cmd".
template <class T>
Result<T> read_arg(const std::string& arguments, const std::string& key = "k") {
  // The body needs a name because CommandArgs keeps a reference to it. It is gone once this
  // returns, so T has to own its data; a std::string_view would dangle.
  const json body = json::parse(arguments);
  return CommandArgs("cmd", body, false).get<T>(key);
}

// The part that CommandArgs puts before each reason, written out here by hand so that the tests do
// not rely on error_for to check itself.
std::string prefix(const std::string& key = "k") { return "invalid args `" + key + "` for command `cmd`: "; }

TEST(CommandArgs, MissingRequiredKeyNamesCommandAndKey) {
  // The key and the command name each appear twice in the expected text: once in the common prefix
  // and once in the reason.
  const json empty = json::object();
  auto r = CommandArgs("print", empty, false).get<std::string>("printer");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "invalid args `printer` for command `print`: command print missing required key printer");

  // A body that is not an object has no members at all.
  auto from_array = read_arg<std::string>("[1,2]");
  ASSERT_FALSE(from_array.ok());
  EXPECT_EQ(from_array.error(), prefix() + "command cmd missing required key k");
}

// The payload flag is tested before the key is looked up, so the empty object given as body plays
// no part in the result.
TEST(CommandArgs, BytesPayloadRefusesEveryKeyEvenOptionalOnes) {
  const json empty = json::object();
  const CommandArgs args("print", empty, true);
  const std::string expected =
      "invalid args `printer` for command `print`: command print expected a value for key printer but the IPC "
      "call used a bytes payload";
  EXPECT_EQ(args.get<std::string>("printer").error(), expected);
  // With the flag unset, the same absent key would give none and succeed.
  EXPECT_FALSE(args.get<std::optional<std::string>>("printer").ok());
}

struct Refusal {
  std::string arguments;  // JSON text with the member "k"
  std::string reason;     // what follows the prefix
};

// Every refusal of one reader, checked by its whole text.
template <class T>
void expect_refusals(const std::vector<Refusal>& cases) {
  for (const auto& c : cases) {
    // Adds the JSON text to a failure message, since the loop would otherwise not tell which case
    // failed.
    SCOPED_TRACE(c.arguments);
    auto r = read_arg<T>(c.arguments);
    // An ASSERT leaves only this function: the remaining cases are skipped, but the calling test
    // goes on. It also requires the function to return void.
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), prefix() + c.reason);
  }
}

TEST(CommandArgs, U32TakesTheWholeRangeAndRefusesFractionsNegativesAndOverflow) {
  EXPECT_EQ(read_arg<std::uint32_t>(R"({"k":0})").value(), 0u);
  EXPECT_EQ(read_arg<std::uint32_t>(R"({"k":4294967295})").value(), 4294967295u);
  const std::string range = "an integer from 0 to 4294967295";
  expect_refusals<std::uint32_t>({
      {R"({"k":58.5})", "invalid type: floating point `58.5`, expected " + range},
      {R"({"k":5.0})", "invalid type: floating point `5.0`, expected " + range},
      {R"({"k":-1})", "invalid value: integer `-1`, expected " + range},
      {R"({"k":4294967296})", "invalid value: integer `4294967296`, expected " + range},
      {R"({"k":"5"})", "invalid type: string \"5\", expected " + range},
      {R"({"k":null})", "invalid type: null, expected " + range},
      {R"({"k":true})", "invalid type: boolean `true`, expected " + range},
  });
}

// The largest 64-bit value passes only because it is read as unsigned; as a signed number it would
// come out as -1.
TEST(CommandArgs, U8AndU64Ranges) {
  EXPECT_EQ(read_arg<std::uint8_t>(R"({"k":255})").value(), 255);
  EXPECT_EQ(read_arg<std::uint64_t>(R"({"k":18446744073709551615})").value(), 18446744073709551615ull);
  // -1 is stored as a signed integer and takes the other branch of the range check than 256, yet
  // both must give the same kind of refusal.
  expect_refusals<std::uint8_t>({
      {R"({"k":256})", "invalid value: integer `256`, expected an integer from 0 to 255"},
      {R"({"k":-1})", "invalid value: integer `-1`, expected an integer from 0 to 255"},
  });
  // Integers beyond 64 bits reach us as floats from the JSON parser; they
  // are refused like any other out-of-range number, never wrapped.
  expect_refusals<std::uint64_t>({
      {R"({"k":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e+19`, expected an integer from 0 to 18446744073709551615"},
      {R"({"k":-9223372036854775809})",
       "invalid type: floating point `-9.223372036854776e+18`, expected an integer from 0 to 18446744073709551615"},
      {R"({"k":-5})", "invalid value: integer `-5`, expected an integer from 0 to 18446744073709551615"},
  });
}

// A bad element is reported with its index and the range of one byte, while a value that is no
// array is reported against the array as a whole. An empty array is a valid, empty list.
TEST(CommandArgs, BytesAreAnArrayOfIntegersUpTo255) {
  EXPECT_EQ(read_arg<std::vector<std::uint8_t>>(R"({"k":[0,127,255]})").value(), (std::vector<std::uint8_t>{0, 127, 255}));
  EXPECT_TRUE(read_arg<std::vector<std::uint8_t>>(R"({"k":[]})").value().empty());
  expect_refusals<std::vector<std::uint8_t>>({
      {R"({"k":[1,256]})", "invalid value: integer `256` at index 1, expected an integer from 0 to 255"},
      {R"({"k":[-1]})", "invalid value: integer `-1` at index 0, expected an integer from 0 to 255"},
      {R"({"k":[1.5]})", "invalid type: floating point `1.5` at index 0, expected an integer from 0 to 255"},
      {R"({"k":["a"]})", "invalid type: string \"a\" at index 0, expected an integer from 0 to 255"},
      {R"({"k":"AAEC"})", "invalid type: string \"AAEC\", expected an array of bytes (integers from 0 to 255)"},
      {R"({"k":{}})", "invalid type: map, expected an array of bytes (integers from 0 to 255)"},
  });
}

TEST(CommandArgs, TextsBooleansAndTextLists) {
  // An empty text is a value like any other and is not treated as missing.
  EXPECT_EQ(read_arg<std::string>(R"({"k":""})").value(), "");
  EXPECT_EQ(read_arg<bool>(R"({"k":false})").value(), false);
  EXPECT_EQ(read_arg<std::vector<std::string>>(R"({"k":["a",""]})").value(), (std::vector<std::string>{"a", ""}));
  expect_refusals<std::string>({
      {R"({"k":null})", "invalid type: null, expected a string"},
      {R"({"k":5})", "invalid type: integer `5`, expected a string"},
      {R"({"k":["a"]})", "invalid type: sequence, expected a string"},
  });
  expect_refusals<bool>({
      {R"({"k":"true"})", "invalid type: string \"true\", expected a boolean"},
      {R"({"k":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"k":"é\"\\"})", "invalid type: string \"é\\\"\\\\\", expected a boolean"},
  });
  expect_refusals<std::vector<std::string>>({
      {R"({"k":["a",1]})", "invalid type: integer `1` at index 1, expected a string"},
      {R"({"k":"a"})", "invalid type: string \"a\", expected an array of strings"},
  });
}

// Auth may come as an object or as a [username, password] pair. The order of checks shows in the
// last two refusals of arrays: ["u","p","x"] fails on its length, but ["u",7,8] fails on the 7
// before the length is looked at.
TEST(CommandArgs, AuthAsObjectOrPair) {
  struct Case {
    std::string arguments;
    std::optional<std::string> username, password;
  };
  // Missing and null credentials both end as nullopt, and the unknown key "other" is ignored even
  // though its value is not a text.
  const std::vector<Case> accepted = {
      {R"({"k":{}})", std::nullopt, std::nullopt},
      {R"({"k":{"username":"u","other":1}})", "u", std::nullopt},
      {R"({"k":{"username":null,"password":"p"}})", std::nullopt, "p"},
      {R"({"k":["u","p"]})", "u", "p"},
      {R"({"k":[null,"p"]})", std::nullopt, "p"},
  };
  for (const auto& c : accepted) {
    SCOPED_TRACE(c.arguments);
    auto r = read_arg<Auth>(c.arguments);
    // Stops at the first refused case, since the lines below need a value; the error text is
    // printed with the failure.
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value().username, c.username);
    EXPECT_EQ(r.value().password, c.password);
  }
  // A credential never shows in an error text: only its JSON type does.
  expect_refusals<Auth>({
      {R"({"k":5})", "invalid type: an integer, expected struct Auth"},
      {R"({"k":"secret"})", "invalid type: a string, expected struct Auth"},
      {R"({"k":{"username":5}})", "invalid type: an integer, expected a string"},
      {R"({"k":[]})", "invalid length 0, expected struct Auth with 2 elements"},
      {R"({"k":["u"]})", "invalid length 1, expected struct Auth with 2 elements"},
      {R"({"k":["u","p","x"]})", "invalid length 3, expected fewer elements in array"},
      {R"({"k":["u",7]})", "invalid type: an integer, expected a string"},
      {R"({"k":["u",7,8]})", "invalid type: an integer, expected a string"},
  });
}

// Only an absent key or null gives none. A present value goes through the same reader as a
// required one, so -7 is an error and not a silent none.
TEST(CommandArgs, OptionalIsNoneWhenAbsentOrNullAndCheckedOtherwise) {
  EXPECT_EQ(read_arg<std::optional<std::string>>(R"({})").value(), std::nullopt);
  EXPECT_EQ(read_arg<std::optional<std::string>>(R"({"k":null})").value(), std::nullopt);
  EXPECT_EQ(read_arg<std::optional<std::string>>(R"({"k":""})").value(), std::optional<std::string>(""));
  EXPECT_EQ(read_arg<std::optional<std::uint64_t>>(R"({"k":7})").value(), std::optional<std::uint64_t>(7));
  auto r = read_arg<std::optional<std::uint64_t>>(R"({"k":-7})");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), prefix() + "invalid value: integer `-7`, expected an integer from 0 to 18446744073709551615");
  // The same holds for a structured type: an unreadable Auth must not pass for one that was left
  // out.
  EXPECT_FALSE(read_arg<std::optional<Auth>>(R"({"k":5})").ok());
}

}  // namespace
}  // namespace vellanes::app
