#include <gtest/gtest.h>

#include "config/permissions/authority.hpp"

namespace vellanes::config {
namespace {

struct Case {
  const char* pattern;
  const char* text;
  bool matches;
};

class WildcardMatch : public ::testing::TestWithParam<Case> {};

TEST_P(WildcardMatch, MatchesWholeText) {
  const Case& c = GetParam();
  EXPECT_EQ(wildcard_match(c.pattern, c.text), c.matches)
      << "pattern \"" << c.pattern << "\" text \"" << c.text << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WildcardMatch,
    ::testing::Values(
        // Plain labels: exact and case-sensitive, whole text only.
        Case{"main", "main", true}, Case{"main", "Main", false}, Case{"main", "main2", false},
        Case{"main", "mai", false}, Case{"main", "", false}, Case{"", "", true},
        Case{"", "x", false},
        // "*": any run, including an empty one and one holding "/".
        Case{"*", "", true}, Case{"*", "a/b/c", true}, Case{"ma*", "main", true},
        Case{"*in", "main", true}, Case{"m*n", "mn", true}, Case{"m*n", "main", true},
        Case{"m*n", "mains", false}, Case{"a*b*c", "a/x/b/y/c", true},
        Case{"a*b*c", "abcbc", true}, Case{"a*b*c", "acb", false},
        Case{"**", "$APPDATA/x/y", true}, Case{"*a", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", false},
        // "?": exactly one character (a code point, not a byte).
        Case{"m?in", "main", true}, Case{"m?in", "min", false}, Case{"m?in", "maain", false},
        Case{"?", "\xC3\xA9", true}, Case{"??", "\xC3\xA9", false},
        // "[...]": one character of the list; ranges; an unclosed "[" is plain.
        Case{"win[12]", "win1", true}, Case{"win[12]", "win3", false},
        Case{"win[12]", "win12", false}, Case{"w[a-c]t", "wbt", true},
        Case{"w[a-c]t", "wdt", false}, Case{"w[-a]t", "w-t", true}, Case{"x[]]y", "x]y", true},
        Case{"a[b", "a[b", true}, Case{"a[b", "ab", false},
        // Address patterns of the opener.
        Case{"https://vellanes.io/*", "https://vellanes.io/support/stack?x=1#top", true},
        Case{"https://vellanes.io/*", "https://vellanes.io/", true},
        Case{"https://vellanes.io/*", "https://vellanes.io.example.net/", false},
        Case{"https://vellanes.io/*", "https://vellanes.io@example.net/", false},
        Case{"https://vellanes.io/*", "http://vellanes.io/", false},
        Case{"https://vellanes.io/*", "xhttps://vellanes.io/", false}));

}  // namespace
}  // namespace vellanes::config
