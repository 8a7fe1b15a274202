// The printer commands against a private cupsd whose queues capture every job.
#include "commands/printing/printing.hpp"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "shell/core/logging.hpp"
#include "tests/peers/cupsd.hpp"

namespace vellanes::commands::printing {
namespace {

using test_peers::CupsServer;

// The array holds 69 bytes, and PrintImageSendsTheTicketSizeAndTheJobName expects "69 bytes" in a
// log line, so a change of the picture's length must change that text too.
const std::vector<std::uint8_t> kTinyPng = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x00, 0x00, 0x00, 0x00, 0x57, 0xdd, 0x52, 0xf8, 0x00, 0x00, 0x00,
    0x0c, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0xf8, 0x0f, 0x84, 0x00, 0x06, 0x00, 0x01, 0xff, 0x93,
    0xd1, 0xe4, 0x89, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Looks for one captured entry whose level, target and whole message are equal to the arguments.
// Other entries, their order and repeats do not matter, so a test pins the lines it names and
// tolerates extra ones.
bool logged(const log::Capture& capture, log::Level level, std::string_view target, std::string_view message) {
  for (const auto& e : capture.entries())
    if (e.level == level && e.target == target && e.message == message) return true;
  return false;
}

// The log target is part of every match: raw printing logs under the first of these, image
// printing under the second, so a line that moves from one layer to the other fails its test.
constexpr std::string_view kPrinting = "vellane_lib::commands::printing";
constexpr std::string_view kPrintLp = "vellane_lib::commands::print_lp";

// One server serves the whole suite, because it is static and made in SetUpTestSuite. Jobs sent by
// one test are therefore still on the server in the next, and a test that wants its own job must
// note the last job id first and wait for a later one.
class SystemPrinters : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The flags follow what the tests expect of each queue: Capture is the default, Paused is
    // stopped but takes jobs, and Closed refuses them.
    server_ = std::make_unique<CupsServer>(std::vector<test_peers::CupsQueue>{
        {"Capture", true, false, true},
        {"Paused", false, true, true},
        {"Closed", false, false, false},
    });
    server_->use_in_this_process();
  }
  static void TearDownTestSuite() { server_.reset(); }

  // Keeps the order in which the spooler lists the queues. The not-found text is compared with
  // these names as one string, so a sorted copy here could break that comparison.
  static std::vector<std::string> listed_names() {
    std::vector<std::string> names;
    for (auto& p : get_all_printers()) names.push_back(p.name);
    return names;
  }

  static std::unique_ptr<CupsServer> server_;
};
std::unique_ptr<CupsServer> SystemPrinters::server_;

TEST_F(SystemPrinters, ListsEveryQueueWithItsStateAndTheDefaultFlag) {
  log::Capture capture;
  auto printers = get_all_printers();
  ASSERT_EQ(printers.size(), 3u) << server_->error_log();
  // A missing name is recorded as a failure and answered with an empty PrinterInfo, so the later
  // expectations fail with a plain mismatch instead of reading through the end iterator.
  auto find = [&](const std::string& name) {
    auto it = std::find_if(printers.begin(), printers.end(), [&](const auto& p) { return p.name == name; });
    EXPECT_NE(it, printers.end()) << name;
    return it == printers.end() ? PrinterInfo{} : *it;
  };
  EXPECT_EQ(find("Capture").state, "READY");
  EXPECT_TRUE(find("Capture").is_default);
  EXPECT_EQ(find("Paused").state, "PAUSED");
  EXPECT_FALSE(find("Paused").is_default);
  // Just the default flag of Closed is checked; no state text is pinned for a queue that refuses
  // jobs.
  EXPECT_FALSE(find("Closed").is_default);

  EXPECT_TRUE(logged(capture, log::Level::Info, kPrinting, "🖨️ PRINTING - Retrieving all printers"));
  EXPECT_TRUE(logged(capture, log::Level::Debug, kPrinting,
                     "🖨️ PRINTING - Printer found: Capture (state: READY, default: true)"));
  EXPECT_TRUE(logged(capture, log::Level::Debug, kPrinting,
                     "🖨️ PRINTING - Printer found: Paused (state: PAUSED, default: false)"));
  EXPECT_TRUE(logged(capture, log::Level::Info, kPrinting, "🖨️ PRINTING - 3 printer(s) found in total"));

  // The conversion picks the ordered_json overload of to_json. With the plain json type the keys
  // would come out sorted, is_default first, and the text would not match.
  ordered_json ordered = find("Capture");
  EXPECT_EQ(ordered.dump(), R"({"name":"Capture","state":"READY","is_default":true})");
}

TEST_F(SystemPrinters, PrintHandsTheBytesToTheQueueUnchanged) {
  std::vector<std::uint8_t> data;
  // Makes 300 * 256 = 76800 bytes. The cast keeps the low eight bits of the XOR, so each round
  // holds every byte value once in its own order: round 0 starts 0, 1, 2, 3 and round 1 starts 1,
  // 0, 3, 2. Zero bytes, line ends and other control codes all have to survive the trip.
  for (int round = 0; round < 300; ++round)
    for (int b = 0; b < 256; ++b) data.push_back(static_cast<std::uint8_t>(b ^ round));
  // Must be read before printing; taken afterwards it could already include this test's job, and
  // the wait below would run out.
  int before = server_->last_job_id();
  log::Capture capture;
  auto status = print("Capture", data);
  ASSERT_TRUE(status.ok()) << status.error();

  auto job = server_->wait_for_job_after(before, std::chrono::seconds(30));
  ASSERT_TRUE(job) << server_->error_log();
  EXPECT_EQ(job->data, std::string(data.begin(), data.end()));
  // No job name of ours: the spooler layer names the job after the time.
  EXPECT_FALSE(job->title.empty());
  EXPECT_TRUE(std::all_of(job->title.begin(), job->title.end(), ::isdigit)) << job->title;
  // Raw data goes out without a paper size, unlike the image path, which sends a media option.
  EXPECT_EQ(job->options.find("media="), std::string::npos) << job->options;

  EXPECT_TRUE(logged(capture, log::Level::Info, kPrinting, "🖨️ PRINTING - Attempting to print to: Capture"));
  EXPECT_TRUE(logged(capture, log::Level::Debug, kPrinting,
                     "🖨️ PRINTING - Data size: " + std::to_string(data.size()) + " bytes"));
  EXPECT_TRUE(logged(capture, log::Level::Debug, kPrinting,
                     "🖨️ PRINTING - Printer 'Capture' found, sending print job"));
  EXPECT_TRUE(logged(capture, log::Level::Info, kPrinting,
                     "✅ PRINTING - Print job sent successfully to 'Capture'"));
}

TEST_F(SystemPrinters, APausedQueueStillTakesTheJob) {
  // Success means that the spooler accepted the job, not that anything was printed: the queue is
  // stopped and the call still answers ok.
  EXPECT_TRUE(print("Paused", {0x1b, 0x40}).ok());
  EXPECT_TRUE(print_image_to_printer("Paused", kTinyPng, 58, 17).ok());
}

TEST_F(SystemPrinters, PrintFindsOnlyTheExactName) {
  // Taken once for all rounds, which relies on the spooler listing its queues in the same order
  // each time.
  std::string names = quoted_name_list(listed_names());
  // Covers lower case, a trailing blank, a leading blank, upper case and a name that resembles no
  // queue: the lookup neither trims nor folds case.
  for (std::string wrong : {"capture", "Capture ", " Capture", "CAPTURE", "Nothing"}) {
    log::Capture capture;
    auto status = print(wrong, {1, 2, 3});
    ASSERT_FALSE(status.ok()) << wrong;
    std::string expected = "Printer '" + wrong + "' not found. Available printers: " + names;
    EXPECT_EQ(status.error(), expected);
    EXPECT_TRUE(logged(capture, log::Level::Error, kPrinting, "❌ PRINTING - " + expected));
  }
  // Without this check an empty listing would satisfy the comparisons above, since both sides
  // would show the same empty list.
  EXPECT_NE(names.find("\"Capture\""), std::string::npos) << names;
}

TEST_F(SystemPrinters, ARefusedJobNamesThePrinterAndTheSpoolersReason) {
  log::Capture capture;
  auto status = print("Closed", {1, 2, 3});
  ASSERT_FALSE(status.ok());
  // Searching backwards from position 0 can match just at the start, so this is a prefix test. The
  // reason after it comes from the spooler, so the next check asks merely that there is some text.
  EXPECT_EQ(status.error().rfind("Print failed on 'Closed': ", 0), 0u) << status.error();
  EXPECT_GT(status.error().size(), std::string("Print failed on 'Closed': ").size());
  EXPECT_TRUE(logged(capture, log::Level::Error, kPrinting, "❌ PRINTING - " + status.error()));

  // The image path words its failure differently and logs it under its own target, so both are
  // checked apart from those of print.
  auto image = print_image_to_printer("Closed", kTinyPng, 80, 120);
  ASSERT_FALSE(image.ok());
  EXPECT_EQ(image.error().rfind("Printers lib print failed: ", 0), 0u) << image.error();
  EXPECT_TRUE(logged(capture, log::Level::Error, kPrintLp, "❌ PRINTERS LIB - " + image.error()));
}

TEST_F(SystemPrinters, PrintImageSendsTheTicketSizeAndTheJobName) {
  int before = server_->last_job_id();
  log::Capture capture;
  auto status = print_image_to_printer("Capture", kTinyPng, 80, 120);
  ASSERT_TRUE(status.ok()) << status.error();
  auto job = server_->wait_for_job_after(before, std::chrono::seconds(30));
  ASSERT_TRUE(job) << server_->error_log();
  EXPECT_EQ(job->title, "Vellanes Print");
  EXPECT_EQ(job->data, std::string(kTinyPng.begin(), kTinyPng.end()));
  // The blanks at both ends let every option be searched as a whole word, the first and last
  // included. Without them " media=Custom.80x120mm " would be missed at the start of the text.
  const std::string options = " " + job->options + " ";
  for (const char* option : {" media=Custom.80x120mm ", " orientation-requested=3 "})
    EXPECT_NE(options.find(option), std::string::npos) << option << " in " << options;
  // The backend sees an IPP boolean true as the bare option name.
  EXPECT_TRUE(options.find(" fit-to-page ") != std::string::npos ||
              options.find(" fit-to-page=true ") != std::string::npos)
      << options;

  EXPECT_TRUE(logged(capture, log::Level::Info, kPrintLp,
                     "🖨️ PRINTERS LIB - Printing PNG image to 'Capture' (80x120mm, 69 bytes)"));
  EXPECT_TRUE(logged(capture, log::Level::Info, kPrintLp, "🖨️ PRINTERS LIB - Printer 'Capture' found via printers lib"));
  EXPECT_TRUE(logged(capture, log::Level::Info, kPrintLp,
                     "✅ PRINTERS LIB - Print job sent successfully to 'Capture' (80x120mm)"));
}

TEST_F(SystemPrinters, PrintImageToAnUnknownPrinterFails) {
  log::Capture capture;
  auto status = print_image_to_printer("capture", kTinyPng, 80, 120);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Printer 'capture' not found via printers lib");
  EXPECT_TRUE(logged(capture, log::Level::Error, kPrintLp, "❌ PRINTERS LIB - Printer 'capture' not found via printers lib"));
}

// A spooler that cannot be reached lists nothing and finds nothing.
TEST(SystemPrintersNoSpooler, ListsNothingAndFindsNothing) {
  // A port that was just free has no spooler listening on it, so the connection is refused.
  std::string port = std::to_string(test_peers::free_port());
  setenv("CUPS_SERVER", ("127.0.0.1:" + port).c_str(), 1);
  // Passing null makes CUPS drop the server name set earlier and work out its default again, which
  // takes CUPS_SERVER into account. Setting the variable alone would not replace a name already
  // chosen in this process.
  cupsSetServer(nullptr);
  log::Capture capture;
  EXPECT_TRUE(get_all_printers().empty());
  EXPECT_TRUE(logged(capture, log::Level::Info, kPrinting, "🖨️ PRINTING - 0 printer(s) found in total"));
  // An unreachable spooler is not reported as such: it looks like a system without printers, so
  // the answer is the not-found text with an empty list.
  auto status = print("Office", {1});
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Printer 'Office' not found. Available printers: []");
  // The variable goes first and the reset follows, so that the default is worked out without the
  // dead port for whatever runs next.
  unsetenv("CUPS_SERVER");
  cupsSetServer(nullptr);
}

TEST(SystemPrintersNameList, EscapesLikeTheNotFoundTextShowsThem) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "[]"},
      {{"Office", "TM-T20"}, R"(["Office", "TM-T20"])"},
      {{R"(\\server\Kitchen)"}, R"(["\\\\server\\Kitchen"])"},
      {{"say \"hi\""}, R"(["say \"hi\""])"},
      {{"tab\there\nnew"}, R"(["tab\there\nnew"])"},
      {{std::string("esc\x1b") + "\x7f"}, R"(["esc\u{1b}\u{7f}"])"},
      {{"Caf\xc3\xa9 \xe2\x9c\x93"}, "[\"Caf\xc3\xa9 \xe2\x9c\x93\"]"},
  };
  for (const auto& [names, expected] : cases) EXPECT_EQ(quoted_name_list(names), expected);
}

}  // namespace
}  // namespace vellanes::commands::printing
