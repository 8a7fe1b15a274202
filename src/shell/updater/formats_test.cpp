/*
 * Pins down the text formats the updater reads and writes: date-times, versions, content lengths,
 * status lines, URLs and package file names. Most tests walk a table of inputs with expected
 * results and name the failing input in the message. Accepting and refusing are tested side by
 * side, so loosening or tightening a parser shows up here. The tests share no state and need
 * neither a network nor files.
 */
#include <gtest/gtest.h>

#include "shell/updater/datetime.hpp"
#include "shell/updater/http.hpp"
#include "shell/updater/installer.hpp"
#include "shell/updater/version.hpp"

namespace vellanes::shell::updater {
namespace {

// The time is filled by position, from year down to offset_seconds, so reordering the fields of
// OffsetDateTime would change what the rows mean.
struct DateCase {
  OffsetDateTime time;
  const char* text;
};

TEST(UpdaterReleaseDate, FormatsDateTimeAndOffsetAsTheInterfaceShowsThem) {
  // The rows cover the edges of the format: an hour without padding, a single nanosecond, years
  // below 0 and above 9999, and offsets shorter than a minute, where -30 seconds must keep its
  // minus sign.
  const std::vector<DateCase> cases = {
      {{2025, 2, 25, 14, 25, 55, 0, 0}, "2025-02-25 14:25:55.0 +00:00:00"},
      {{2025, 2, 25, 9, 5, 0, 120'000'000, 7200}, "2025-02-25 9:05:00.12 +02:00:00"},
      {{2024, 12, 31, 0, 0, 0, 1, -(5 * 3600 + 30 * 60)}, "2024-12-31 0:00:00.000000001 -05:30:00"},
      {{12345, 1, 2, 23, 59, 59, 999'999'999, 0}, "+12345-01-02 23:59:59.999999999 +00:00:00"},
      {{-1, 6, 7, 1, 2, 3, 500'000'000, 0}, "-0001-06-07 1:02:03.5 +00:00:00"},
      {{999, 1, 1, 12, 0, 0, 0, -30}, "0999-01-01 12:00:00.0 -00:00:30"},
      {{9999, 1, 1, 12, 0, 0, 0, 45}, "9999-01-01 12:00:00.0 +00:00:45"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_release_date(c.time), c.text);
}

TEST(UpdaterReleaseDate, ReadsRfc3339KeepingItsOwnOffset) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Expected values are given as formatted text, so each row runs the parser and the formatter
  // together. The rows include a lower-case "t" and "z", a blank as separator, a fraction cut
  // after nine digits and a leap day.
  const std::vector<Case> cases = {
      {"2025-02-25T14:25:55Z", "2025-02-25 14:25:55.0 +00:00:00"},
      {"2025-02-25T09:05:00.120+02:00", "2025-02-25 9:05:00.12 +02:00:00"},
      {"2025-02-25t09:05:00.1234567891234-07:30", "2025-02-25 9:05:00.123456789 -07:30:00"},
      {"2025-02-25 09:05:00-00:00", "2025-02-25 9:05:00.0 +00:00:00"},
      {"2024-02-29T00:00:00z", "2024-02-29 0:00:00.0 +00:00:00"},
  };
  for (const auto& c : cases) {
    auto t = parse_rfc3339(c.in);
    // Stops the test at a failed parse, because the value read on the next line exists only on
    // success.
    ASSERT_TRUE(t.ok()) << c.in << ": " << t.error();
    EXPECT_EQ(format_release_date(t.value()), c.out) << c.in;
  }
}

TEST(UpdaterReleaseDate, RefusesMalformedDateTimes) {
  // Includes days that do not exist, such as 29 February 2023, and near misses such as a missing
  // offset, a one-digit offset hour or a trailing blank after "Z".
  for (const char* bad : {"", "2025-02-25", "2025-02-25T14:25:55", "2025-02-30T00:00:00Z", "2023-02-29T00:00:00Z",
                          "2025-13-01T00:00:00Z", "2025-02-25T24:00:00Z", "2025-02-25T14:60:00Z",
                          "2025-02-25T14:25:55.Z", "2025-02-25T14:25:55+2:00", "2025-02-25T14:25:55+24:00",
                          "2025-02-25T14:25:55Z ", "25-02-25T14:25:55Z", "2025/02/25T14:25:55Z",
                          "2025-02-25T14:25:55+02:00:00", "+12345-01-01T00:00:00Z"}) {
    EXPECT_FALSE(parse_rfc3339(bad).ok()) << bad;
  }
}

TEST(UpdaterVersion, OrdersBySemanticVersionPrecedence) {
  // Each is below the next.
  const std::vector<const char*> ascending = {"0.8.5",       "0.8.6-alpha", "0.8.6-alpha.1", "0.8.6-alpha.beta",
                                              "0.8.6-beta",  "0.8.6-beta.2", "0.8.6-beta.11", "0.8.6-rc.1",
                                              "0.8.6",       "v0.8.7",       "0.9.0",         "0.10.0",
                                              "1.0.0",       "18446744073709551615.0.0"};
  // Comparing neighbours is enough to check the listed order. Numeric parts compare as numbers, so
  // beta.2 is below beta.11 and 0.9.0 below 0.10.0, and a pre-release is below its release.
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    auto a = parse_version(ascending[i]);
    auto b = parse_version(ascending[i + 1]);
    ASSERT_TRUE(a.ok() && b.ok()) << ascending[i] << " " << ascending[i + 1];
    EXPECT_LT(a.value(), b.value()) << ascending[i] << " < " << ascending[i + 1];
  }
  // A leading "v" and the build part after "+" have no effect on equality.
  EXPECT_EQ(parse_version("v1.2.3+build.5").value(), parse_version("1.2.3").value());
}

TEST(UpdaterVersion, RefusesWhatIsNotASemanticVersion) {
  // The long number is 2^64, one more than the largest major version accepted in the ordering
  // test. Leading zeros, empty identifiers and a second "v" are refused as well.
  for (const char* bad : {"", "v", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.x", "1.2.3-", "1.2.3-01",
                          "1.2.3-a..b", "1.2.3+", "1.2.3-a b", " 1.2.3", "18446744073709551616.0.0", "vv1.2.3"}) {
    EXPECT_FALSE(parse_version(bad).ok()) << bad;
  }
}

TEST(UpdaterContentLength, OnlyPlainDecimalsThatFitIn64BitsCount) {
  struct Case {
    const char* raw;
    std::optional<std::uint64_t> length;
  };
  // Blanks and the line ending around the number are dropped, but a blank inside it is not. The
  // pair ending in 615 and 616 marks the 64-bit limit: the first is the largest length, the second
  // gives no value instead of wrapping to 0.
  const std::vector<Case> cases = {
      {" 5242880\r\n", 5242880},
      {"0", 0},
      {"\t12 ", 12},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"12a", std::nullopt},
      {"+12", std::nullopt},
      {"-1", std::nullopt},
      {"1 2", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_content_length(c.raw), c.length) << '"' << c.raw << '"';
}

TEST(UpdaterStatusText, StandardPhraseOrTheUnknownMark) {
  EXPECT_EQ(status_text(404), "404 Not Found");
  EXPECT_EQ(status_text(500), "500 Internal Server Error");
  EXPECT_EQ(status_text(418), "418 I'm a teapot");
  // Codes without a standard phrase keep their number in the text, so the message still tells
  // which status came back.
  EXPECT_EQ(status_text(299), "299 <unknown status code>");
  EXPECT_EQ(status_text(599), "599 <unknown status code>");
}

TEST(UpdaterUrls, OnlyHttpsLoopbackIncluded) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"https://releases.example.org/windows-x86_64.json", true},
      {"HTTPS://127.0.0.1:8443/x", true},
      {"http://releases.example.org/windows-x86_64.json", false},
      {"http://127.0.0.1:8080/windows-x86_64.json", false},
      {"http://localhost:1/x", false},
      {"http://[::1]:9/x", false},
      {"ftp://127.0.0.1/x", false},
      {"file:///etc/passwd", false},
  };
  for (const auto& c : cases) {
    auto url = parse_url(c.url);
    // Parsing and permission are separate steps: even the refused schemes have to parse here, so
    // that the refusal is shown to come from check_url_allowed.
    ASSERT_TRUE(url.ok()) << c.url << ": " << url.error();
    EXPECT_EQ(check_url_allowed(url.value()).ok(), c.allowed) << c.url;
  }
  for (const char* bad : {"", "not a url", "https://", "https://exa mple.org/", "https://example.org/\r\nX: y"})
    EXPECT_FALSE(parse_url(bad).ok()) << bad;
}

TEST(UpdaterPackageFileName, KeepsTheLastSegmentAndNothingThatLeavesTheFolder) {
  struct Case {
    const char* url;
    const char* name;
  };
  // Leading dots are dropped and bytes outside the permitted set become underscores, one for each
  // byte, so the two-byte é gives two. Percent escapes are not decoded: "..%2F" turns into "_2F"
  // and never into a slash. When no usable segment is left, the name falls back to
  // "update-package".
  const std::vector<Case> cases = {
      {"https://h/releases/Vellanes_0.9.0_amd64.AppImage", "Vellanes_0.9.0_amd64.AppImage"},
      {"https://h/releases/vellanes_0.9.0_amd64.deb?token=1#x", "vellanes_0.9.0_amd64.deb"},
      {"https://h/a/..%2F..%2Fetc%2Fpasswd", "_2F.._2Fetc_2Fpasswd"},
      {"https://h/a/../../..", "update-package"},
      {"https://h/", "update-package"},
      {"https://h", "update-package"},
      {"https://h/.bashrc", "bashrc"},
      {"https://h/p/na me;rm -rf $HOME`x`", "na_me_rm_-rf__HOME_x_"},
      {"https://h/p/v\xc3\xa9llanes.bin", "v__llanes.bin"},
  };
  for (const auto& c : cases) EXPECT_EQ(package_file_name(c.url), c.name) << c.url;
  // A segment of more than 5000 characters must come out at no more than 128.
  EXPECT_LE(package_file_name("https://h/" + std::string(5000, 'a') + ".AppImage").size(), 128u);
}

}  // namespace
}  // namespace vellanes::shell::updater
