/*
 * Runs both argument routes against a test application and checks three outcomes: the path stored
 * in AppState, the "file-opened" events and the captured log lines. The two routes are driven by
 * tables whose rows are run by one loop each, with a new TestApp per row so that no state carries
 * over. Further tables cover the extension rules, URL conversion and UTF-8 repair as plain input
 * and output pairs. Real files matter only where existence is reported, and Folder supplies those.
 */
#include "file_handler/file_handler.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "file_handler/testing/shell_fakes.hpp"
#include "shell/core/logging.hpp"

namespace vellanes::file_handler {
namespace {

namespace fs = std::filesystem;
using testing::TestApp;

// A temporary directory holding one file that is not a document, deleted with its contents when
// the object goes out of scope. Tests must keep the object alive as long as they use its path.
class Folder {
 public:
  Folder() {
    // A writable array is needed because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/vellanes-files-XXXXXX";
    path = ::mkdtemp(pattern);
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // test looks for it.
    std::ofstream(path + "/existing.txt") << "x";
  }
  ~Folder() { fs::remove_all(path); }
  std::string path;
};

// An empty stored value means that nothing may have been written to AppState. The emitted list is
// compared whole and in order, whereas logged and not_logged name single lines to find or to miss.
struct CliCase {
  std::string name;
  std::vector<std::string> args;  // after the executable's path
  std::optional<std::string> stored;
  std::vector<std::string> emitted;
  std::vector<std::string> logged = {};      // lines that must appear
  std::vector<std::string> not_logged = {};  // lines that must not
};

TEST(ProcessCliArguments, ArgumentTable) {
  const Folder folder;
  const std::string d = folder.path;
  // Relative arguments are expected under the test process's own directory, the one
  // process_cli_arguments reads for itself.
  const std::string cwd = fs::current_path().string();
  // Two rows look alike but stop at different points: "existing.txt" is collected because it
  // exists and is dropped by the extension filter, while ".vel" is neither present nor a document
  // and is never collected. In the two-document row both are counted, but only "a.vel" is stored
  // and emitted.
  const std::vector<CliCase> cases = {
      {"only the executable", {}, std::nullopt, {}, {}, {"📂 FILE_HANDLER - Processing 0 file(s) from CLI"}},
      {"two documents",
       {d + "/a.vel", d + "/b.vel"},
       d + "/a.vel",
       {d + "/a.vel"},
       {"📂 FILE_HANDLER - Processing 2 file(s) from CLI", "✅ FILE_HANDLER - 2 .vel file(s) found",
        "💾 FILE_HANDLER - Storing file: " + d + "/a.vel", "📡 FILE_HANDLER - Emitting file-opened event",
        "✅ FILE_HANDLER - Event emitted successfully"}},
      {"upper-case extension", {d + "/NOTES.VEL"}, d + "/NOTES.VEL", {d + "/NOTES.VEL"}},
      {"option ending in .vel",
       {"-x.vel"},
       std::nullopt,
       {},
       {"⏭️ FILE_HANDLER - Argument ignored (flag): -x.vel"}},
      {"bare .vel is no document",
       {".vel"},
       std::nullopt,
       {},
       {"🔍 FILE_HANDLER - \".vel\" is .vel: false", "❌ FILE_HANDLER - Unrecognized argument: .vel"}},
      {"existing file of another kind",
       {d + "/existing.txt"},
       std::nullopt,
       {},
       {"🔍 FILE_HANDLER - File exists: true", "✅ FILE_HANDLER - Adding as file path: \"" + d + "/existing.txt\"",
        "❌ FILE_HANDLER - No .vel file found in the list"}},
      {"missing document", {d + "/missing.vel"}, d + "/missing.vel", {d + "/missing.vel"},
       {"🔍 FILE_HANDLER - File exists: false", "🔍 FILE_HANDLER - Ends with .vel: true"}},
      {"file URL with a fragment",
       {"file://" + d + "/a.vel#top"},
       d + "/a.vel",
       {d + "/a.vel"},
       {"✅ FILE_HANDLER - Adding from URL: \"" + d + "/a.vel\""}},
      {"file URL ending in the document's name", {"file://" + d + "/a.vel"}, d + "/a.vel", {d + "/a.vel"}},
      {"localhost file URL, percent-encoded",
       {"file://localhost" + d + "/my%20notes.vel?x=1"},
       d + "/my notes.vel",
       {d + "/my notes.vel"}},
      {"file URL of another host",
       {"file://server/share/a.vel"},
       std::nullopt,
       {},
       {"❌ FILE_HANDLER - URL not convertible to path: file://server/share/a.vel"}},
      {"web address",
       {"https://example.com/a"},
       std::nullopt,
       {},
       {"❌ FILE_HANDLER - URL not convertible to path: https://example.com/a"}},
      {"relative document made absolute", {"notes.vel"}, cwd + "/notes.vel", {cwd + "/notes.vel"}},
      {"options and junk before a document",
       {"--flag", "no-such-thing", d + "/x.vel"},
       d + "/x.vel",
       {d + "/x.vel"},
       {"📋 FILE_HANDLER - Argument 3: " + d + "/x.vel", "❌ FILE_HANDLER - Unrecognized argument: no-such-thing"}},
      {"invalid UTF-8", {d + "/\xff.vel"}, d + "/\xEF\xBF\xBD.vel", {d + "/\xEF\xBF\xBD.vel"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp app;
    log::Capture capture;
    // The executable's path takes index 0, so a row's first argument is logged as "Argument 1" and
    // the count checked below is one more than the row's own.
    std::vector<std::string> args = {"/usr/bin/vellanes"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    process_cli_arguments(app.app, args);
    app.settle();
    EXPECT_EQ(app.state().startup_file, c.stored);
    std::vector<std::string> emitted;
    for (const auto& e : app.emitted("file-opened")) emitted.push_back(e.get<std::string>());
    EXPECT_EQ(emitted, c.emitted);
    EXPECT_TRUE(capture.contains(
        fmt::format("🖥️ FILE_HANDLER - Processing CLI arguments: {} argument(s)", args.size())));
    for (const auto& line : c.logged) EXPECT_TRUE(capture.contains(line)) << line;
    for (const auto& line : c.not_logged) EXPECT_FALSE(capture.contains(line)) << line;
    // Checks every entry, so a line logged under the second-start target would fail the row.
    for (const auto& e : capture.entries()) EXPECT_EQ(e.target, "vellane_lib::file_handler") << e.message;
  }
}

// The old value must give way to "/x/b.Vel", the first of two matches among three paths. Its
// letter case has to survive, since the extension is compared without regard to case but the path
// is passed on unchanged.
TEST(HandleDocumentPaths, ReportsEachPathAndReplacesAPendingDocument) {
  TestApp app;
  app.state().startup_file = "/old.vel";
  log::Capture capture;
  handle_document_paths(app.app, {"/x/readme", "/x/b.Vel", "/x/c.vel"});
  app.settle();
  EXPECT_EQ(app.state().startup_file, "/x/b.Vel");
  EXPECT_EQ(app.emitted("file-opened"), std::vector<json>{"/x/b.Vel"});
  for (const std::string line : {
           "🎯 FILE_HANDLER - Processing 3 file(s)",
           "📁 FILE_HANDLER - File received: \"/x/readme\"",
           "📁 FILE_HANDLER - Extension: None",
           "📁 FILE_HANDLER - Extension: Some(\"Vel\")",
           "📁 FILE_HANDLER - Exists: false",
           "✅ FILE_HANDLER - 2 .vel file(s) found",
       })
    EXPECT_TRUE(capture.contains(line)) << line;
}

// There is no stored field because a second start must leave AppState alone; the loop checks that
// for all rows.
struct HandOffCase {
  std::string name;
  std::vector<std::string> args;  // after the second executable's path
  std::vector<std::string> emitted;
  std::vector<std::string> logged = {};
};

TEST(OnSecondInstance, ArgumentTable) {
  const std::string cwd = "/home/second";
  // Several rows expect the reverse of the startup table: "-x.vel" and ".vel" are announced,
  // "NOTES.VEL" is not, and two documents give two events. Changing either route to match the
  // other breaks rows here or there.
  const std::vector<HandOffCase> cases = {
      {"no argument", {}, {}, {"📋 APP - Number of arguments: 1", "❌ APP - Not a .vel file: /opt/vellanes"}},
      {"two documents, in order",
       {"/docs/a.vel", "/docs/b.vel"},
       {"/docs/a.vel", "/docs/b.vel"},
       {"✅ APP - .vel file detected: /docs/a.vel", "📡 APP - file-opened event emitted successfully!"}},
      {"upper-case extension", {"/docs/NOTES.VEL"}, {}, {"❌ APP - Not a .vel file: /docs/NOTES.VEL"}},
      {"option ending in .vel", {"-x.vel"}, {cwd + "/-x.vel"}},
      {"bare .vel", {".vel"}, {cwd + "/.vel"}},
      {"relative path, against the second start's folder", {"sub/notes.vel"}, {cwd + "/sub/notes.vel"}},
      {"file URL with a fragment", {"file:///docs/a.vel#top"}, {"/docs/a.vel"}},
      {"file URL of another host",
       {"file://server/a.vel"},
       {},
       {"❌ APP - URL not convertible to path: file://server/a.vel"}},
      {"existing file of another kind", {"/etc/hostname"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestApp app;
    log::Capture capture;
    // This path is checked like any other argument, which is why the row without arguments expects
    // it to be logged as no ".vel" file.
    std::vector<std::string> args = {"/opt/vellanes"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    on_second_instance(app.app, args, cwd);
    app.settle();
    std::vector<std::string> emitted;
    for (const auto& e : app.emitted("file-opened")) emitted.push_back(e.get<std::string>());
    EXPECT_EQ(emitted, c.emitted);
    EXPECT_EQ(app.state().startup_file, std::nullopt);
    // One focus call per start is expected, even in rows with two documents or none.
    EXPECT_EQ(app.main->focus_calls, 1);
    EXPECT_FALSE(app.main->visible);  // focused, not shown
    EXPECT_TRUE(capture.contains("🔄 APP - Single-instance plugin activated"));
    for (const auto& line : c.logged) EXPECT_TRUE(capture.contains(line)) << line;
    for (const auto& e : capture.entries()) EXPECT_EQ(e.target, "vellane_lib::app") << e.message;
  }
}

// With no window to focus, the hand-off must still get as far as the successful emission.
TEST(OnSecondInstance, WithoutTheMainWindowItStillEmits) {
  TestApp app({}, {}, /*with_main_window=*/false);
  log::Capture capture;
  on_second_instance(app.app, {"/opt/vellanes", "/docs/a.vel"}, "/");
  app.settle();
  EXPECT_TRUE(capture.contains("📡 APP - file-opened event emitted successfully!"));
}

TEST(IsDocumentPath, ExtensionRules) {
  // The rejected rows mark the edges of the rule: a name whose only dot comes first, an empty
  // extension after "a.", a longer or shorter ending, an accented letter in place of "e", and
  // ".vel" on a parent folder. A trailing slash is ignored, so "/docs/a.vel/" still counts.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"/docs/a.vel", true},  {"a.VEL", true},      {"a.vEl", true},          {"..vel", true},
      {"a.b.vel", true},      {"/docs/a.vel/", true}, {"\xff.vel", true},      {".vel", false},
      {"/docs/.vel", false},  {"a.", false},        {"a", false},             {"a.velx", false},
      {"a.ve", false},        {"a.v\xc3\xa9l", false}, {"/docs.vel/a", false}, {"", false},
      {"/", false},           {"a.vel/..", false},
  };
  for (const auto& [path, expected] : cases) {
    log::Capture capture;
    EXPECT_EQ(is_document_path(path), expected) << path;
  }
  log::Capture capture;
  // The log line must show the path with each quote and backslash escaped, so one backslash in the
  // input appears as two.
  is_document_path(R"(/a "b"\c.vel)");
  EXPECT_TRUE(capture.contains(R"(🔍 FILE_HANDLER - "/a \"b\"\\c.vel" is .vel: true)"));
}

TEST(UrlToPath, LocalFileUrlsOnly) {
  // "user@localhost" is refused because the whole authority is compared with "localhost", whereas
  // "LOCALHOST" passes after lowering. "%F0%9F%93%9D" decodes byte by byte into one four-byte
  // character, and "%zz" stays as written.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"file:///home/a/b.vel#top", "/home/a/b.vel"},
      {"file://localhost/home/a/b.vel", "/home/a/b.vel"},
      {"FILE://LOCALHOST/x", "/x"},
      {"file:///a/%2e%2e/b/./c.vel", "/b/c.vel"},
      {"file:///my%20notes%F0%9F%93%9D.vel", "/my notes\xF0\x9F\x93\x9D.vel"},
      {"file:///bad%zz", "/bad%zz"},
      {"file:///", "/"},
      {"file:///a%00b.vel", std::nullopt},
      {"file://server/share/a.vel", std::nullopt},
      {"file://user@localhost/a", std::nullopt},
      {"mailto:someone@example.com", std::nullopt},
      {"https://example.com/a.vel", std::nullopt},
      {"no url at all", std::nullopt},
      {"/plain/path.vel", std::nullopt},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(url_to_path(url), expected) << url;
}

TEST(ToTextLossy, InvalidSequencesBecomeReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  // Some literals below are split, as in "\xFF" "b", because a hex escape takes in all the hex
  // digits that follow and would swallow the letter. The number of replacements shows where
  // decoding resumes: E2 82 is a valid start cut short and gives one, while F4 90 80 80 fails at
  // its second byte and gives four.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 \xF0\x9F\x93\x9D", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 \xF0\x9F\x93\x9D"},
      {"a\xFF" "b", "a" + r + "b"},
      {"\xE2\x82", r},                  // truncated sequence: one replacement
      {"\xE2\x82x", r + "x"},
      {"\xC0\xAF", r + r},              // overlong
      {"\xED\xA0\x80", r + r + r},      // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(to_text_lossy(in), out);
}

}  // namespace
}  // namespace vellanes::file_handler
