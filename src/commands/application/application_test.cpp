/*
 * Checks the window and start-up document commands against a fake window and a plain AppState.
 * Each scenario opens a log capture, runs the command and compares the result together with the
 * complete list of log lines, so an extra, absent or reordered line fails the test.
 */
#include "commands/application/application.hpp"

#include <gtest/gtest.h>

#include "file_handler/testing/shell_fakes.hpp"
#include "shell/core/logging.hpp"

namespace vellanes::commands::application {
namespace {

using testing::FakeWindow;

constexpr const char* kTarget = "vellane_lib::commands::application";

// Flattens the captured entries to "LEVEL message" strings so that a whole log can be compared
// with one vector. The target is checked on the way, since it does not appear in the strings.
std::vector<std::string> lines(const log::Capture& capture) {
  std::vector<std::string> out;
  for (const auto& e : capture.entries()) {
    EXPECT_EQ(e.target, kTarget);
    out.push_back(std::string(log::level_name(e.level)) + " " + e.message);
  }
  return out;
}

// A second call on a window that is already visible must do the full work again and not return
// early.
TEST(ShowWindow, ShowsAndFocusesEveryTime) {
  FakeWindow window("main");
  for (int i = 0; i < 2; ++i) {
    // A fresh capture in each round keeps the first round's lines out of the second comparison.
    log::Capture capture;
    ASSERT_TRUE(show_window(window).ok());
    EXPECT_EQ(lines(capture), (std::vector<std::string>{
                                  "DEBUG 🪟 APPLICATION - Showing and focusing window",
                                  "INFO ✅ APPLICATION - Window made visible",
                                  "INFO ✅ APPLICATION - Focus set on window",
                                  "INFO 🎯 APPLICATION - Window shown and focused successfully",
                              }));
  }
  // The window outlives the loop, so its counters add up over both rounds.
  EXPECT_EQ(window.show_calls, 2);
  EXPECT_EQ(window.focus_calls, 2);
}

// Covers the two refusals separately, because they stop the command at different points: one
// before the focus request, one after the window is shown.
TEST(ShowWindow, RefusalsAreReturnedAndLogged) {
  {
    FakeWindow window("main");
    window.show_error = "the window is gone";
    log::Capture capture;
    auto result = show_window(window);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Failed to show window: the window is gone");
    EXPECT_EQ(lines(capture), (std::vector<std::string>{
                                  "DEBUG 🪟 APPLICATION - Showing and focusing window",
                                  "ERROR ❌ APPLICATION - Failed to show window: the window is gone",
                                  "ERROR ❌ APPLICATION - Window might be in an invalid state or already destroyed",
                              }));
    // A failed show must end the command before focus is requested.
    EXPECT_EQ(window.focus_calls, 0);
  }
  {
    FakeWindow window("main");
    window.focus_error = "denied";
    log::Capture capture;
    auto result = show_window(window);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Failed to focus window: denied");
    EXPECT_EQ(lines(capture), (std::vector<std::string>{
                                  "DEBUG 🪟 APPLICATION - Showing and focusing window",
                                  "INFO ✅ APPLICATION - Window made visible",
                                  "ERROR ❌ APPLICATION - Failed to focus window: denied",
                                  "ERROR ❌ APPLICATION - Window manager might be blocking automatic focus",
                              }));
    EXPECT_TRUE(window.visible);  // stays visible
  }
}

// The first call must return the path and empty the state; the second must find nothing and log
// the other branch.
TEST(GetStartupFile, HandsThePathOverOnceWithItsLogLines) {
  AppState state;
  // The raw string holds two double quotes and one backslash as they stand. The log line is
  // expected to escape all three, while the returned path stays unescaped.
  state.startup_file = R"(/home/u/say "hi"\notes.vel)";
  {
    log::Capture capture;
    EXPECT_EQ(get_startup_file(state), std::optional<std::string>(R"(/home/u/say "hi"\notes.vel)"));
    EXPECT_EQ(lines(capture), (std::vector<std::string>{
                                  "DEBUG 🔍 APPLICATION - Retrieving startup file",
                                  R"(DEBUG 📄 APPLICATION - File found: Some("/home/u/say \"hi\"\\notes.vel"))",
                                  "DEBUG 🗑️ APPLICATION - File removed from state after retrieval",
                                  "INFO ✅ APPLICATION - Startup file processed successfully",
                              }));
  }
  // Looks at the state directly, so that clearing is proved apart from what the second call
  // returns.
  EXPECT_FALSE(state.startup_file.has_value());
  {
    log::Capture capture;
    EXPECT_EQ(get_startup_file(state), std::nullopt);
    EXPECT_EQ(lines(capture), (std::vector<std::string>{
                                  "DEBUG 🔍 APPLICATION - Retrieving startup file",
                                  "DEBUG 📄 APPLICATION - File found: None",
                                  "DEBUG ℹ️ APPLICATION - No startup file pending",
                              }));
  }
}

}  // namespace
}  // namespace vellanes::commands::application
