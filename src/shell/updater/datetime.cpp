/*
 * Parses date-time text into separate fields and formats such fields for display, without ever
 * converting to UTC. Parsing moves a small cursor through the text from left to right, checking
 * the syntax first and the ranges afterwards, and fills the result only when all checks have
 * passed. Formatting does not check ranges and also handles years that the parser cannot produce.
 */
#include "shell/updater/datetime.hpp"

#include <fmt/format.h>

#include <cstdlib>

namespace vellanes::shell::updater {
namespace {

// Century years count only when divisible by 400: 1900 is no leap year, 2000 is one.
bool leap(std::int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, since it indexes the table directly; the parser checks it before
// calling.
unsigned days_in_month(std::int32_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// A cursor over text it does not own, so the text must outlive it. A failed digits or literal
// leaves the position where it was, which lets a caller try alternatives one after another.
class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}
  bool digits(std::size_t n, unsigned& out) {
    if (pos_ + n > s_.size()) return false;
    unsigned v = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const char c = s_[pos_ + i];
      if (c < '0' || c > '9') return false;
      v = v * 10 + static_cast<unsigned>(c - '0');
    }
    pos_ += n;
    out = v;
    return true;
  }
  bool literal(char c) {
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool at_digit() const { return pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9'; }
  // Gives a null character at the end of the text, so callers can compare without a bounds check
  // of their own.
  char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  // Does not check for the end; call it only after at_digit or peek has shown a character.
  void skip() { ++pos_; }
  bool done() const { return pos_ == s_.size(); }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

}  // namespace

Result<OffsetDateTime> parse_rfc3339(std::string_view text) {
  const auto bad = [&](std::string_view why) {
    return fail(fmt::format("invalid date-time {:?}: {}", text, why));
  };
  Reader r(text);
  OffsetDateTime t;
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!r.digits(4, year) || !r.literal('-') || !r.digits(2, month) || !r.literal('-') || !r.digits(2, day))
    return bad("expected YYYY-MM-DD");
  if (!(r.literal('T') || r.literal('t') || r.literal(' '))) return bad("expected T between date and time");
  if (!r.digits(2, hour) || !r.literal(':') || !r.digits(2, minute) || !r.literal(':') || !r.digits(2, second))
    return bad("expected hh:mm:ss");
  std::uint32_t nanos = 0;
  if (r.literal('.')) {
    if (!r.at_digit()) return bad("expected digits after the decimal point");
    int count = 0;
    while (r.at_digit()) {
      // Digits past the ninth are below a nanosecond and dropped.
      if (count < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(r.peek() - '0');
      ++count;
      r.skip();
    }
    // Scales a short fraction to nanoseconds: ".12" leaves 12 with a count of 2, and seven
    // multiplications make it 120,000,000.
    for (int i = count; i < 9; ++i) nanos *= 10;
  }
  std::int32_t offset = 0;
  if (r.literal('Z') || r.literal('z')) {
    offset = 0;
  } else if (r.peek() == '+' || r.peek() == '-') {
    const bool negative = r.peek() == '-';
    r.skip();
    unsigned oh = 0, om = 0;
    if (!r.digits(2, oh) || !r.literal(':') || !r.digits(2, om)) return bad("expected an offset ±hh:mm");
    if (oh > 23 || om > 59) return bad("offset out of range");
    // For "-07:30" this gives 27000 seconds, negated to -27000. The cast to a signed type comes
    // before the sign is applied. "-00:00" becomes plain 0, so its minus sign is not kept.
    offset = static_cast<std::int32_t>(oh * 3600 + om * 60) * (negative ? -1 : 1);
  } else {
    return bad("expected Z or an offset");
  }
  if (!r.done()) return bad("unexpected text after the offset");
  if (month < 1 || month > 12) return bad("month out of range");
  // Relies on the month check just above, because days_in_month would otherwise read outside its
  // table.
  if (day < 1 || day > days_in_month(static_cast<std::int32_t>(year), month)) return bad("day out of range");
  // A second of 60 is refused, so leap seconds are not accepted.
  if (hour > 23 || minute > 59 || second > 59) return bad("time of day out of range");
  t.year = static_cast<std::int32_t>(year);
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  t.nanosecond = nanos;
  t.offset_seconds = offset;
  return t;
}

std::string format_release_date(const OffsetDateTime& t) {
  std::string year;
  // The sign is written apart from the digits so that the padding covers four digits: -1 becomes
  // "-0001". Widening to 64 bits keeps the negation from overflowing for the smallest 32-bit year.
  if (t.year < 0)
    year = fmt::format("-{:04}", -static_cast<std::int64_t>(t.year));
  else if (t.year > 9999)
    year = fmt::format("+{}", t.year);
  else
    year = fmt::format("{:04}", t.year);

  // Padding to nine digits keeps leading zeros: 120,000,000 is cut to "12" and 1 stays
  // "000000001". The last digit is never removed, so zero gives "0".
  std::string fraction = fmt::format("{:09}", t.nanosecond);
  while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();

  const std::int64_t off = t.offset_seconds;
  // The sign is taken from the whole offset and the parts from its magnitude. For -19800 that
  // gives 5, 30 and 0, written "-05:30:00", and -30 still shows its minus as "-00:00:30".
  const std::int64_t mag = off < 0 ? -off : off;
  return fmt::format("{}-{:02}-{:02} {}:{:02}:{:02}.{} {}{:02}:{:02}:{:02}", year, t.month, t.day, t.hour, t.minute,
                     t.second, fraction, off < 0 ? '-' : '+', mag / 3600, (mag / 60) % 60, mag % 60);
}

}  // namespace vellanes::shell::updater
