// The table generated from testdata/site, and the request rule over it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "config/embedded/embedded_files.hpp"
#include "shell/core/logging.hpp"

namespace vellanes::config {
namespace {

namespace fs = std::filesystem;

const fs::path kSite = VELLANES_TEST_SITE;
constexpr std::string_view kTarget = "vellane_lib::shell::assets";

// A file that cannot be opened reads as empty, so a wrong path shows up as a content mismatch
// rather than as an error here.
std::vector<std::uint8_t> read_disk(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "/" + relative path -> content, for every file of the fixture folder.
std::map<std::string, std::vector<std::uint8_t>> site_on_disk() {
  // The map keeps its keys in byte order, the same order std::sort gives the listed paths in the
  // first test.
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : fs::recursive_directory_iterator(kSite)) {
    if (entry.is_regular_file()) {
      std::string key = "/";
      // generic_string writes "/" between the parts on every platform, as the table's keys do.
      key += entry.path().lexically_relative(kSite).generic_string();
      files[key] = read_disk(entry.path());
    }
  }
  return files;
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Comparing the full sorted lists catches both files missing from the table and entries with no
// file behind them; the contents are compared afterwards.
TEST(EmbeddedFileTable, HoldsEveryFileOfTheFolderWithItsExactBytes) {
  const EmbeddedFileTable& table = embedded_files();
  const auto disk = site_on_disk();
  // Guards against a wrong or nearly empty fixture folder, with which the comparisons below would
  // prove little.
  ASSERT_GE(disk.size(), 10u);

  std::vector<std::string> listed;
  for (const EmbeddedFileEntry& entry : table.list_files()) {
    listed.emplace_back(entry.path);
    // This holds for the empty file too, since even empty content takes at least one byte as a
    // brotli stream.
    EXPECT_FALSE(entry.stored.empty()) << entry.path;
  }
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> expected;
  for (const auto& [path, content] : disk) expected.push_back(path);
  EXPECT_EQ(listed, expected);

  for (const auto& [path, content] : disk) {
    const auto found = table.find_file(path);
    ASSERT_TRUE(found.has_value()) << path;
    EXPECT_EQ(*found, content) << path;
  }
  // The fixture holds an empty file, a script far longer than one block and
  // an incompressible font whose stream spans several blocks.
  EXPECT_EQ(table.find_file("/assets/empty.txt"), std::vector<std::uint8_t>{});
  // These sizes keep the fixture useful: over 16384 and 8192 bytes, the contents cannot pass
  // through the decoder's 4096-byte output block in one round.
  EXPECT_GT(disk.at("/assets/main.js").size(), 4u * 4096);
  EXPECT_GT(disk.at("/assets/font.woff2").size(), 2u * 4096);
}

// find_file normalises nothing. Another case, a missing leading slash, an added trailing one or a
// folder name is a miss here, although serve_request would find an answer for it.
TEST(EmbeddedFileTable, FindsOnlyExactPaths) {
  const EmbeddedFileTable& table = embedded_files();
  for (const std::string_view path : {"/Index.html", "index.html", "/index.htm", "/index.html/", "/assets",
                                      "/assets/", "/docs/guide/intro", "", "/", "/nothing-here.js"}) {
    EXPECT_EQ(table.find_file(path), std::nullopt) << path;
  }
  // "/index.html" has 11 characters, so a length of 12 takes in the zero byte. The key must
  // differ, which shows that lengths count and that comparison does not stop at a zero.
  EXPECT_EQ(table.find_file(std::string_view("/index.html\0", 12)), std::nullopt);
}

TEST(EmbeddedFileTable, DamagedStreamsGiveNothing) {
  const EmbeddedFileTable& site = embedded_files();
  std::span<const std::uint8_t> good;
  for (const EmbeddedFileEntry& entry : site.list_files()) {
    if (entry.path == "/assets/main.js") good = entry.stored;
  }
  // Stops the test if the script was not found, which would leave the span empty, and makes sure
  // that half of it is a real cut.
  ASSERT_GT(good.size(), 16u);

  // Half a stream makes the decoder ask for input when none is left.
  const std::vector<std::uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
  std::vector<std::uint8_t> overlong_bytes(good.begin(), good.end());
  // One byte after a complete stream: decoding itself succeeds, and only the check for leftover
  // input refuses it.
  overlong_bytes.push_back(0x42);
  const std::vector<std::uint8_t>& overlong = overlong_bytes;
  const std::vector<std::uint8_t> garbage = bytes_of("this is not a brotli stream at all");
  // With one pair and one entry both remainders are taken modulo 1, so every path lands on slot 0.
  // The hash key and the displacements can therefore be arbitrary.
  const std::pair<std::uint32_t, std::uint32_t> one_pair[] = {{0, 0}};

  for (const std::vector<std::uint8_t>* stored : {&truncated, &overlong, &garbage}) {
    const EmbeddedFileEntry entries[] = {{"/x.js", *stored}};
    const EmbeddedFileTable table({1, one_pair, entries}, {}, {});
    EXPECT_EQ(table.find_file("/x.js"), std::nullopt);
  }
  // The counterpart to the loop: the undamaged stream in the same handmade table gives the file
  // back, so the failures above come from the damage and not from how the table was built.
  const EmbeddedFileEntry entries[] = {{"/x.js", good}};
  const EmbeddedFileTable table({1, one_pair, entries}, {}, {});
  EXPECT_EQ(table.find_file("/x.js"), read_disk(kSite / "assets/main.js"));
}

// Path order is byte order: "B" (0x42) sorts before "a" (0x61), which puts /Boot.js ahead of
// everything under /assets.
TEST(EmbeddedFileTable, ScriptHashesAreTheGlobalOnesInPathOrder) {
  // Computed apart from the program: sha256 of the file, standard Base64.
  const std::vector<std::string_view> expected = {
      "'sha256-IVMFiEM819xh2rOOml9d/gepFzGV9nCR0USmLZofMSY='",  // /Boot.js
      "'sha256-Qp4MY+vx91194UvMgq4fpM3Xf4S3hMAE8Y07gu3X8zo='",  // /assets/a-b.js
      "'sha256-8G5fbcPsAt/vLgwom0njzLh2VicysKgd2+k2auFTVBg='",  // /assets/main.js
  };
  // The exact size check also shows that neither page adds hashes of its own.
  for (const std::string_view page : {"/index.html", "/docs/index.html"}) {
    const std::vector<ScriptHash> hashes = embedded_files().script_hashes_for(page);
    ASSERT_EQ(hashes.size(), expected.size()) << page;
    for (std::size_t i = 0; i < hashes.size(); ++i) {
      EXPECT_EQ(hashes[i].kind, ScriptHash::Kind::Script);
      EXPECT_EQ(hashes[i].text, expected[i]);
      // 53 is two quotes, the 7 characters of "sha256-" and the 44 Base64 characters that 32 bytes
      // take.
      EXPECT_EQ(hashes[i].text.size(), 53u);
    }
  }
}

struct RequestCase {
  std::string_view request;
  std::string_view served;  // the key of the entry that answers it
};

class ServeRequest : public testing::TestWithParam<RequestCase> {};

TEST_P(ServeRequest, AnswersWithTheExpectedFile) {
  const RequestCase& c = GetParam();
  const auto served = serve_request(embedded_files(), c.request);
  // Ends the case before an empty optional would be dereferenced below.
  ASSERT_TRUE(served.has_value()) << c.request;
  EXPECT_EQ(served->key, c.served) << c.request;
  // The leading slash has to go: joining an absolute path onto kSite would replace kSite instead
  // of extending it.
  EXPECT_EQ(served->bytes, read_disk(kSite / fs::path(std::string(c.served.substr(1))))) << c.request;
}

// The cases reach each of the four attempts: "/Boot.js" hits at once, "/docs/guide/intro" with
// ".html", "/docs" with "/index.html", and "/settings" only at the index page. Checking the served
// key as well as the bytes tells a direct hit from a fallback.
INSTANTIATE_TEST_SUITE_P(
    Requests, ServeRequest,
    testing::Values(
        // The page itself, and every path that names no file.
        RequestCase{"", "/index.html"}, RequestCase{"/", "/index.html"}, RequestCase{"/index.html", "/index.html"},
        RequestCase{"/settings", "/index.html"}, RequestCase{"/settings/general/", "/index.html"},
        RequestCase{"/Index.html", "/index.html"}, RequestCase{"/assets/", "/index.html"},
        RequestCase{"/assets", "/index.html"},
        // Direct hits, with and without the leading slash or one trailing one.
        RequestCase{"/assets/style.css", "/assets/style.css"}, RequestCase{"assets/style.css", "/assets/style.css"},
        RequestCase{"/assets/style.css/", "/assets/style.css"}, RequestCase{"//assets//style.css", "/assets/style.css"},
        RequestCase{"/Boot.js", "/Boot.js"},
        // Percent-encoding.
        RequestCase{"/assets/a%2Db.js", "/assets/a-b.js"}, RequestCase{"/assets%2Fa-b.js", "/assets/a-b.js"},
        RequestCase{"/notes/caf%C3%A9.txt", "/notes/café.txt"}, RequestCase{"/notes/café.txt", "/notes/café.txt"},
        // The ".html" and "/index.html" fallbacks.
        RequestCase{"/docs/guide/intro", "/docs/guide/intro.html"}, RequestCase{"/docs", "/docs/index.html"},
        RequestCase{"/docs/", "/docs/index.html"},
        // Dot parts are never resolved: they name no entry and fall back.
        RequestCase{"/a/../index.html", "/index.html"}, RequestCase{"/assets/../Boot.js", "/index.html"},
        RequestCase{"/./index.html", "/index.html"}, RequestCase{"/../../../../etc/passwd", "/index.html"},
        RequestCase{"/%2e%2e/%2e%2e/etc/passwd", "/index.html"}, RequestCase{"..", "/index.html"},
        RequestCase{"/..%2F..%2Fembedded_files.cpp", "/index.html"}));

TEST(ServeRequestRule, NeverReadsTheDisk) {
  // Files that exist on disk, relative to the working folder and by absolute
  // path, are still answered from the table alone.
  const fs::path scratch = fs::temp_directory_path() / ("vellanes-embedded-" + std::to_string(::getpid()));
  fs::create_directories(scratch / "assets");
  // The temporary stream closes at the end of the statement, so the content is on disk before any
  // request is made.
  std::ofstream(scratch / "on-disk.html") << "from disk";
  std::ofstream(scratch / "assets" / "style.css") << "from disk";
  const fs::path previous = fs::current_path();
  // From here a relative read would meet the planted files. The working folder belongs to the
  // whole process, so it is put back at the end.
  fs::current_path(scratch);

  // This read happens after the change of folder, so kSite must be an absolute path; a relative
  // one would be looked up under the scratch folder.
  const auto index = read_disk(kSite / "index.html");
  // Each request would reach something outside the table if paths went to the file system:
  // "/on-disk" through the ".html" attempt, the full paths directly, and the last one by climbing
  // out of the scratch folder and back in.
  for (const std::string& request : {std::string("/on-disk.html"), std::string("/on-disk"),
                                    (scratch / "on-disk.html").string(), (kSite / "notes" / "x.txt").string(),
                                    std::string("/../") + scratch.filename().string() + "/on-disk.html"}) {
    const auto served = serve_request(embedded_files(), request);
    ASSERT_TRUE(served.has_value()) << request;
    EXPECT_EQ(served->key, "/index.html") << request;
    EXPECT_EQ(served->bytes, index) << request;
  }
  // Here the table and the scratch folder both have a file of this name, so the bytes show which
  // one answered.
  const auto css = serve_request(embedded_files(), "/assets/style.css");
  ASSERT_TRUE(css.has_value());
  EXPECT_EQ(css->bytes, read_disk(kSite / "assets/style.css"));

  // Leaving the scratch folder comes first, so that it is not removed while it is the working
  // folder.
  fs::current_path(previous);
  fs::remove_all(scratch);
}

// Each request gets a block and a Capture of its own, so the expected messages belong to that
// request alone.
TEST(ServeRequestRule, LogsEachFallbackBeforeTryingIt) {
  {
    log::Capture capture;
    const auto served = serve_request(embedded_files(), "/assets/");
    ASSERT_TRUE(served.has_value());
    EXPECT_EQ(served->key, "/index.html");
    const auto entries = capture.entries();
    // Four attempts have three steps between them. The trailing slash is already gone in the first
    // key, hence "/assets" in the first message.
    ASSERT_EQ(entries.size(), 3u);
    const std::string_view expected[] = {
        "Asset `/assets` not found; fallback to `/assets.html`",
        "Asset `/assets.html` not found; fallback to `/assets/index.html`",
        "Asset `/assets/index.html` not found; fallback to `/index.html`",
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].level, log::Level::Debug);
      EXPECT_EQ(entries[i].target, kTarget);
      EXPECT_EQ(entries[i].message, expected[i]);
    }
  }
  {
    log::Capture capture;
    const auto served = serve_request(embedded_files(), "/docs/guide/intro");
    ASSERT_TRUE(served.has_value());
    // The second attempt hits, so a single step is logged.
    EXPECT_EQ(capture.messages(),
              std::vector<std::string>{"Asset `/docs/guide/intro` not found; fallback to `/docs/guide/intro.html`"});
  }
  {
    log::Capture capture;
    ASSERT_TRUE(serve_request(embedded_files(), "/assets/a-b.js").has_value());
    // A hit on the first key involves no fallback and leaves the log empty.
    EXPECT_TRUE(capture.entries().empty());
  }
}

// Needs no table, as only the first key is computed. "//" loses one slash at each end and, not
// being empty in between, gives "/" rather than the index page. In "/%%41" the first "%" is not
// followed by two hex digits and stays, then "%41" becomes "A". ED A0 80 gives three replacements:
// A0 is above the bound of 9F after ED, and A0 and 80 cannot start a sequence themselves.
TEST(RequestAssetKey, DecodesAndJoinsThePath) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"//", "/"},
      {"/assets/", "/assets"},
      {"/assets//", "/assets"},
      {"assets", "/assets"},
      {"/a//b///c", "/a/b/c"},
      {"/a/./b", "/a/./b"},
      {"/a/../b", "/a/../b"},
      {"/..", "/.."},
      {"/a%2Fb", "/a/b"},
      {"/a%2fb", "/a/b"},
      {"/caf%C3%A9", "/caf\xC3\xA9"},
      {"/50%", "/50%"},
      {"/50%2", "/50%2"},
      {"/%zz", "/%zz"},
      {"/%%41", "/%A"},
      {"/a+b", "/a+b"},
      // Invalid UTF-8 after decoding: one U+FFFD per maximal bad sequence.
      {"/%FF.txt", "/\xEF\xBF\xBD.txt"},
      {"/%C3%28", "/\xEF\xBF\xBD("},
      {"/%E2%82", "/\xEF\xBF\xBD"},
      {"/%E2%82x", "/\xEF\xBF\xBDx"},
      {"/%ED%A0%80", "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"/%F0%9F%98%80", "/\xF0\x9F\x98\x80"},
      {"/%C0%AF", "/\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"/\xFF", "/\xEF\xBF\xBD"},
  };
  for (const auto& [request, key] : cases) EXPECT_EQ(request_asset_key(request), key) << request;
}

// Covers the edges of the extension rule: capitals are folded, a dot in a folder name does not
// count, a name that is only an extension does, and a missing or unlisted extension gets the
// generic type.
TEST(ContentType, ByExtension) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/assets/index-o4jnaxwc.js", "text/javascript"},
      {"/assets/worker.mjs", "text/javascript"},
      {"/assets/index-BYkDfFrD.css", "text/css"},
      {"/index.html", "text/html"},
      {"/INDEX.HTML", "text/html"},
      {"/vellanes.svg", "image/svg+xml"},
      {"/fontawesome/webfonts/fa-solid-900.woff2", "font/woff2"},
      {"/assets/geist-latin-400-normal-BnFbi-1n.woff", "font/woff"},
      {"/fontawesome/webfonts/fa-brands-400.ttf", "font/ttf"},
      {"/manifest.json", "application/json"},
      {"/icon.png", "image/png"},
      {"/favicon.ico", "image/vnd.microsoft.icon"},
      {"/module.wasm", "application/wasm"},
      {"/README", "application/octet-stream"},
      {"/archive.bin", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"},
      {"/.js", "text/javascript"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

}  // namespace
}  // namespace vellanes::config
