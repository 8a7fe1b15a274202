/*
 * Checks UUID parsing and printing, the contents of the profile table, and the row chosen for
 * given names and services. Expected UUIDs are written as text and go through the uuid helper, so
 * the table and matching tests depend on parsing too. The matching cases are data: each one is
 * handed to a single parameterized test, which parses its services, runs the matcher and turns the
 * returned pointer into a row number.
 */
#include "commands/bluetooth/profiles.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vellanes::commands::bluetooth {
namespace {

// A text that does not parse records a failure but does not stop the test; the all-zero value
// keeps the caller running without reading an empty optional.
Uuid uuid(const char* text) {
  auto u = Uuid::parse(text);
  EXPECT_TRUE(u.has_value()) << text;
  return u.value_or(Uuid{});
}

const char* kIssc = "49535343-fe7d-4ae5-8fa9-9fafd205e455";
const char* k18F0 = "000018f0-0000-1000-8000-00805f9b34fb";

TEST(BluetoothUuid, ParsesPrintsAndBuildsShortForms) {
  EXPECT_EQ(Uuid::from_short(0x18F0), uuid(k18F0));
  // Upper-case digits must give the same bytes as the number built in code.
  EXPECT_EQ(Uuid::from_short(0x2AF1), uuid("00002AF1-0000-1000-8000-00805F9B34FB"));
  EXPECT_EQ(uuid(kIssc).to_string(), kIssc);
  EXPECT_EQ(uuid(kIssc).bytes[0], 0x49);
  EXPECT_EQ(uuid(kIssc).bytes[15], 0x55);
  // In turn: empty, 32 digits without hyphens, a last character that is not hexadecimal, 37
  // characters, and a plus sign where the first hyphen belongs.
  for (const char* bad : {"", "49535343fe7d4ae58fa99fafd205e455", "49535343-fe7d-4ae5-8fa9-9fafd205e45g",
                          "49535343-fe7d-4ae5-8fa9-9fafd205e4555", "49535343+fe7d-4ae5-8fa9-9fafd205e455"})
    EXPECT_FALSE(Uuid::parse(bad).has_value()) << bad;
}

TEST(BluetoothProfiles, TableHoldsTheSixRows) {
  struct Row {
    const char* language;
    const char* mapping;
    const char* prefix;
    const char* exact;
    const char* service;
    const char* characteristic;
  };
  const char* issc_char = "49535343-8841-43f4-a8d4-ecbe34729bb3";
  const char* c2af1 = "00002af1-0000-1000-8000-00805f9b34fb";
  std::vector<Row> rows = {
      {"esc-pos", "epson", "TM-P", nullptr, kIssc, issc_char},
      {"star-line", "star", "STAR L", nullptr, kIssc, issc_char},
      {"esc-pos", "zjiang", nullptr, "BlueTooth Printer", k18F0, c2af1},
      {"esc-pos", "xprinter", nullptr, "Printer001", k18F0, c2af1},
      {"esc-pos", "mpt", nullptr, "MPT-II", k18F0, c2af1},
      {"esc-pos", "default", nullptr, nullptr, k18F0, c2af1},
  };
  // Stops here on a size mismatch, since the loop below indexes both tables with the same i.
  ASSERT_EQ(PRINTER_PROFILES.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i + 1);
    const auto& p = PRINTER_PROFILES[i];
    EXPECT_EQ(p.language, rows[i].language);
    EXPECT_EQ(p.codepage_mapping, rows[i].mapping);
    EXPECT_EQ(p.name_prefix.has_value(), rows[i].prefix != nullptr);
    if (rows[i].prefix) {
      EXPECT_EQ(*p.name_prefix, rows[i].prefix);
    }
    EXPECT_EQ(p.exact_name.has_value(), rows[i].exact != nullptr);
    if (rows[i].exact) {
      EXPECT_EQ(*p.exact_name, rows[i].exact);
    }
    EXPECT_EQ(p.service_uuid, uuid(rows[i].service));
    EXPECT_EQ(p.characteristic_uuid, uuid(rows[i].characteristic));
    EXPECT_EQ(p.chunk_size, 100u);
    EXPECT_EQ(p.chunk_delay_ms, 0u);
  }
}

struct MatchCase {
  const char* name;
  std::vector<const char*> services;
  int row;  // 1-based; 0 for no profile
};

// GoogleTest finds this overload by the argument's type and uses it to describe a case in its
// output.
void PrintTo(const MatchCase& c, std::ostream* os) {
  *os << '"' << c.name << "\" with " << c.services.size() << " service(s)";
}

class BluetoothProfileMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(BluetoothProfileMatch, PicksTheRow) {
  const auto& c = GetParam();
  std::vector<Uuid> services;
  for (const char* s : c.services) services.push_back(uuid(s));
  const PrinterProfile* got = match_printer_profile(c.name, services);
  if (c.row == 0) {
    EXPECT_EQ(got, nullptr);
  } else {
    // Must end the test on null, because the next line does arithmetic on the pointer and reads
    // through it.
    ASSERT_NE(got, nullptr);
    // The distance from the table's start is a 0-based index: the "Printer001" row is at 3, so it
    // counts as row 4.
    EXPECT_EQ(got - PRINTER_PROFILES.data() + 1, c.row) << got->codepage_mapping;
  }
}

const char* kOther = "0000180f-0000-1000-8000-00805f9b34fb";

// The last case lists 18F0 before the ISSC service yet expects row 1: the order of the table
// decides, not the order of the advertised services.
INSTANTIATE_TEST_SUITE_P(
    Table, BluetoothProfileMatch,
    testing::Values(
        // Name tests: prefix, exact, case-sensitive, untrimmed.
        MatchCase{"TM-P20II", {}, 1}, MatchCase{"TM-P", {}, 1}, MatchCase{"TM-", {}, 0},
        MatchCase{"tm-p20", {}, 0}, MatchCase{"STAR L200", {}, 2}, MatchCase{"STAR", {}, 0},
        MatchCase{"BlueTooth Printer", {}, 3}, MatchCase{"BlueTooth Printer ", {}, 0},
        MatchCase{"Bluetooth Printer", {}, 0}, MatchCase{"Printer001", {}, 4}, MatchCase{"Printer0012", {}, 0},
        MatchCase{"MPT-II", {}, 5}, MatchCase{"", {}, 0}, MatchCase{"Headphones", {kOther}, 0},
        // Row by row, name then service: a service of an earlier row wins over
        // the name of a later one.
        MatchCase{"STAR L200", {kIssc}, 1}, MatchCase{"Printer001", {k18F0}, 3}, MatchCase{"MPT-II", {k18F0}, 3},
        MatchCase{"TM-P20", {k18F0}, 1}, MatchCase{"MPT-II", {kIssc}, 1}, MatchCase{"BlueTooth Printer", {k18F0}, 3},
        // Without a name match: the first row whose service is listed; the
        // last row is never reached.
        MatchCase{"", {k18F0}, 3}, MatchCase{"Unknown", {kOther, k18F0}, 3}, MatchCase{"", {kIssc}, 1},
        MatchCase{"STAR", {kIssc}, 1}, MatchCase{"X", {k18F0, kIssc}, 1}));

}  // namespace
}  // namespace vellanes::commands::bluetooth
