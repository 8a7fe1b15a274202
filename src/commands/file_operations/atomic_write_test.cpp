/*
 * Checks atomic_write against real files in a fresh folder per test: the bytes on disk, the
 * returned error text and the log lines. Conditions that would alter the test process itself, such
 * as a read-only mount or dropped root rights, are set up in a forked child that reports back
 * through a pipe. Guarded writes are followed through a chain of version tokens, where the token
 * from one save is the expected version of the next. The last larger tests race many threads on
 * one document and kill a writing process at varying moments, then check that the document is one
 * whole version.
 */
#include "commands/file_operations/atomic_write.hpp"

#include <atomic>
#include <functional>
#include <optional>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <grp.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "commands/file_operations/file_folder_test.hpp"
#include "shell/core/logging.hpp"
#include "shell/core/regular_file.hpp"

namespace vellanes::commands::file_operations {
namespace {

namespace fs = std::filesystem;

// The log target is compared as text by lines(), so it stays the same even if the C++ namespace,
// which is spelled differently, is renamed.
constexpr const char* kTarget = "vellane_lib::commands::file_operations";

class AtomicWrite : public FileFolderTest {};

// Flattens each captured entry to "LEVEL message", so that a whole log can be compared in one
// step. The target is checked here with EXPECT because ASSERT cannot be used in a function that
// returns a value.
std::vector<std::string> lines(const log::Capture& capture) {
  std::vector<std::string> out;
  for (const auto& e : capture.entries()) {
    EXPECT_EQ(e.target, kTarget);
    out.push_back(std::string(log::level_name(e.level)) + " " + e.message);
  }
  return out;
}

// Sizes are logged in bytes, not characters: ü and ß take two bytes each and ✓ three, which makes
// 27 out of 23. The log is compared as a complete list, so an added, missing or reordered line
// fails the test.
TEST_F(AtomicWrite, NewDocumentGetsTheExactBytesAndEveryLogLine) {
  const std::string file = path("notes.vel");
  const std::string content = "[{\"text\":\"Grüße ✓\"}]\r\n\n";  // 27 bytes, 23 characters
  log::Capture capture;
  ASSERT_TRUE(atomic_write(file, content).ok());
  EXPECT_EQ(read(file), content);
  EXPECT_FALSE(fs::exists(file + ".tmp"));
  EXPECT_EQ(lines(capture), (std::vector<std::string>{
                                "INFO 💾 ATOMIC_WRITE - Starting atomic write",
                                "DEBUG 📁 ATOMIC_WRITE - Target file: " + file,
                                "DEBUG 📏 ATOMIC_WRITE - Content size: 27 bytes",
                                "DEBUG 🔄 ATOMIC_WRITE - Temporary file: " + file + ".tmp",
                                "DEBUG 📝 ATOMIC_WRITE - Step 1/3: Creating temporary file",
                                "DEBUG ✅ ATOMIC_WRITE - Temporary file created successfully",
                                "DEBUG 📝 ATOMIC_WRITE - Step 2/3: Writing content",
                                "INFO ✅ ATOMIC_WRITE - Content written and synchronized successfully",
                                "DEBUG 🔄 ATOMIC_WRITE - Step 3/3: Atomic rename",
                                "INFO ✅ ATOMIC_WRITE - Atomic rename successful",
                                "INFO 🎉 ATOMIC_WRITE - Atomic write completed successfully",
                                "DEBUG 📊 ATOMIC_WRITE - Final statistics:",
                                "DEBUG    📏 Final size: 27 bytes",
                                "DEBUG    ✅ Integrity: Size matches written content",
                            }));
}

// Empty content is a valid document and not a request to do nothing: the old 11 bytes must be
// gone.
TEST_F(AtomicWrite, EmptyContentLeavesAnEmptyDocument) {
  const std::string file = path("notes.vel");
  put(file, "old content");
  log::Capture capture;
  ASSERT_TRUE(atomic_write(file, "").ok());
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_TRUE(capture.contains("   📏 Final size: 0 bytes"));
}

TEST_F(AtomicWrite, PiecesAreWrittenOneAfterTheOtherAsOneText) {
  // More pieces than one system call takes, empty ones among them.
  std::vector<std::string> texts;
  std::string whole;
  for (int i = 0; i < 3000; ++i) {
    // Each fifth piece is empty, 600 of the 3000. A loop that continues after a partial write has
    // to step over these without stopping early or losing its place.
    texts.push_back(i % 5 == 0 ? std::string() : "{\"n\":" + std::to_string(i) + "},");
    whole += texts.back();
  }
  // The views are taken only once texts is complete. Growing the vector moves its strings, and
  // views of short strings taken earlier would then dangle.
  const std::vector<std::string_view> pieces(texts.begin(), texts.end());
  const std::string file = path("notes.vel");
  put(file, "old");
  log::Capture capture;
  ASSERT_TRUE(atomic_write(file, TextPieces(pieces)).ok());
  EXPECT_EQ(read(file), whole);
  EXPECT_TRUE(capture.contains("   📏 Final size: " + std::to_string(whole.size()) + " bytes"));
  // Uses the guarded overload with just the first two pieces, an empty one and {"n":1}, with its
  // trailing comma. The much longer document from the first write must be replaced entirely.
  auto guarded = atomic_write_unchanged(file, TextPieces(pieces.data(), 2), std::string());
  ASSERT_TRUE(guarded.ok());
  EXPECT_EQ(read(file), texts[0] + texts[1]);
}

// A rename puts a different file under the name, and that file brings its own mode. The document's
// mode therefore has to be carried over, or a private 0600 document could become readable to
// others after a save.
TEST_F(AtomicWrite, ReplacingADocumentKeepsItsAccessRights) {
  const std::string file = path("private.vel");
  put(file, "old");
  ::chmod(file.c_str(), 0600);
  ASSERT_TRUE(atomic_write(file, "new").ok());
  EXPECT_EQ(read(file), "new");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(AtomicWrite, LeftoverTemporaryFileIsOverwrittenAndBecomesTheDocument) {
  const std::string file = path("notes.vel");
  put(file, "old");
  // If the leftover were reused without being cut to length, the saved document would be "fresh"
  // followed by 9995 old x characters.
  put(file + ".tmp", std::string(10000, 'x'));  // longer than the new content
  ASSERT_TRUE(atomic_write(file, "fresh").ok());
  EXPECT_EQ(read(file), "fresh");
  EXPECT_FALSE(fs::exists(file + ".tmp"));
}

TEST_F(AtomicWrite, PathsWithoutAUsableFolderFailBeforeAnyFileIsCreated) {
  struct Case {
    std::string file_path;
    std::string error;
  };
  // The first two paths have no parent at all. A bare file name is refused as well, with a message
  // that ends after its colon, instead of being saved in the working directory. For the nested
  // path the message names the whole missing folder, not the first missing level.
  const std::vector<Case> cases = {
      {"", "Unable to determine parent directory of target file"},
      {"/", "Unable to determine parent directory of target file"},
      {"notes.vel", "Parent directory does not exist: "},
      {path("missing/deeper/notes.vel"), "Parent directory does not exist: " + path("missing/deeper")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file_path);
    log::Capture capture;
    auto result = atomic_write(c.file_path, "[]");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    EXPECT_TRUE(capture.contains("❌ ATOMIC_WRITE - " + c.error));
  }
  // Relative to the working directory, where the bare name would have put its temporary file. The
  // next check shows that missing folders are not created on the way.
  EXPECT_FALSE(fs::exists("notes.vel.tmp"));
  EXPECT_FALSE(fs::exists(path("missing")));
}

TEST_F(AtomicWrite, FailedRenameLeavesTheTargetAndNoTemporaryFile) {
  // A folder where the document should be: the rename cannot replace it.
  const std::string file = path("notes.vel");
  // The temporary file is created and written normally beside this folder, so the failure comes
  // from the last step and exercises the cleanup after it.
  fs::create_directory(file);
  put(file + "/inside", "keep");
  log::Capture capture;
  auto result = atomic_write(file, "[]");
  ASSERT_FALSE(result.ok());
  const std::string start = "Atomic rename failed from " + file + ".tmp to " + file + ": ";
  EXPECT_TRUE(result.error().starts_with(start)) << result.error();
  // The system's own reason must follow the prefix. Its wording is left open here.
  EXPECT_GT(result.error().size(), start.size());
  EXPECT_EQ(read(file + "/inside"), "keep");
  EXPECT_FALSE(fs::exists(file + ".tmp"));
  const auto logged = lines(capture);
  // Only the last three entries matter: the error, the statement that the target is unchanged,
  // then the cleanup. The error logged is the same text as the one returned.
  const std::vector<std::string> tail(logged.end() - 3, logged.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      "ERROR ❌ ATOMIC_WRITE - " + result.error(),
                      "ERROR ❌ ATOMIC_WRITE - Target file remained unchanged",
                      "DEBUG 🧹 ATOMIC_WRITE - Temporary file cleaned up: " + file + ".tmp",
                  }));
}

// The temporary name is predictable, so something else may already be there. Opening it through
// the link would overwrite the file it points to, hence the save has to fail and leave both files
// as they were.
TEST_F(AtomicWrite, SymbolicLinkInPlaceOfTheTemporaryFileIsNotFollowed) {
  const std::string file = path("notes.vel");
  const std::string victim = path("victim");
  put(file, "old");
  put(victim, "precious");
  fs::create_symlink(victim, file + ".tmp");
  auto result = atomic_write(file, "new");
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().starts_with("Unable to create temporary file " + file + ".tmp: ")) << result.error();
  EXPECT_EQ(read(victim), "precious");
  EXPECT_EQ(read(file), "old");
}

// Runs `body` in a child process once `enter` has set it up, and gives what
// the body reported; none when `enter` failed.
std::optional<std::string> in_child(const std::function<bool()>& enter, const std::function<std::string()>& body) {
  // The pipe carries the child's text to the parent. A child has its own copy of memory, so a
  // result stored in a variable there would not be seen here.
  int report[2];
  if (::pipe(report) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    // Exit code 77 is kept for a failed setup, which the parent turns into "none". Leaving by
    // _exit skips the exit handlers and buffered output inherited from the test process.
    if (!enter()) ::_exit(77);
    const std::string text = body();
    (void)!::write(report[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string text;
  char buffer[512];
  // Reads until end of file, which comes only because the parent has closed its own writing end
  // first. Reading before waitpid also matters: a child with more text than the pipe holds would
  // block while the parent waited for it.
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return std::nullopt;
  return text;
}

// Reduces the result to one string, since only bytes can pass through the pipe of in_child.
std::string write_result(const std::string& file, const std::string& content) {
  auto result = atomic_write(file, content);
  return result.ok() ? std::string("ok") : result.error();
}

TEST_F(AtomicWrite, ReadOnlyMountRefusesTheTemporaryFileAndKeepsTheDocument) {
  const std::string file = path("ro/notes.vel");
  fs::create_directory(path("ro"));
  put(file, "old");
  // A private mount namespace, so the read-only mount is seen by the child alone.
  const std::string ro = path("ro");
  auto text = in_child(
      [&] {
        // The order matters. Mounts are made private before the bind, so that nothing spreads back
        // to the parent. The folder is then bound onto itself to become a mount point, and only
        // the remount makes it read-only, because Linux needs that second step for a bind mount.
        return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount(ro.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
               ::mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
      },
      [&] { return write_result(file, "new"); });
  // Creating a mount namespace needs privileges that a container or an ordinary user may lack, so
  // a failed setup skips the test instead of failing it.
  if (!text) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_TRUE(text->starts_with("Unable to create temporary file " + file + ".tmp: Read-only file system")) << *text;
  EXPECT_EQ(read(file), "old");
  EXPECT_FALSE(fs::exists(file + ".tmp"));
}

// Root writes any file whatever its mode: the child drops to nobody first.
bool as_unprivileged_user() {
  // Groups are dropped first and the user last: once the user id is no longer root, the process
  // may not change its groups. A process that is not root needs no change and passes directly.
  return ::geteuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0);
}

TEST_F(AtomicWrite, ReadOnlyDocumentInAWritableFolderKeepsItsContent) {
  ::chmod(dir.c_str(), 0777);
  // The folder was opened to everyone just above, because mkdtemp creates it for its owner alone
  // and the unprivileged child could not create a temporary file in it.
  const std::string file = path("locked.vel");
  put(file, "old");
  ::chmod(file.c_str(), 0444);
  // A plain rename asks for write permission on the folder, not on the file it replaces, so it
  // would succeed here. The test requires the document's own read-only mode to be respected,
  // reported as a failed rename. A child that could not drop its rights gives none, which also
  // fails the comparison.
  EXPECT_EQ(in_child(as_unprivileged_user, [&] { return write_result(file, "new"); }),
            "Atomic rename failed from " + file + ".tmp to " + file + ": Permission denied (os error 13)");
  EXPECT_EQ(read(file), "old");
  EXPECT_FALSE(fs::exists(file + ".tmp"));
  // A writable document in the same folder is still replaced.
  const std::string open = path("open.vel");
  put(open, "old");
  ::chmod(open.c_str(), 0666);
  // Same folder and same user, so the refusal above is due to the mode of the document and not to
  // the folder.
  EXPECT_EQ(in_child(as_unprivileged_user, [&] { return write_result(open, "new"); }), "ok");
  EXPECT_EQ(read(open), "new");
}

// A write guarded by the version the interface read: another program's change
// or removal is never overwritten or re-created, and nothing is written.
TEST_F(AtomicWrite, GuardedWriteLeavesAnotherProgramsChangeAlone) {
  const std::string file = path("notes.vel");
  put(file, "read");
  // The version is optional, none for a missing file, so the document must exist before this
  // dereference.
  const std::string read_version = *shell::current_file_version(file);

  auto written = atomic_write_unchanged(file, "mine", read_version);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(written.value().outcome, WriteOutcome::Written);
  EXPECT_EQ(read(file), "mine");
  // The version handed back is the document now on disk.
  EXPECT_EQ(written.value().version, shell::current_file_version(file));
  // A successful write has no "conflict" key at all, and the comparison of the dumped text also
  // fixes the order of the keys.
  EXPECT_EQ(to_ordered_json(written.value()).dump(),
            R"({"written":true,"version":")" + *written.value().version + R"("})");

  // Written by another program: refused, the other version stays.
  ::usleep(2000);
  put(file, "theirs");
  log::Capture capture;
  // The expected version is the one answered by the previous save. A caller can thus go on saving
  // without reading the document again in between.
  auto changed = atomic_write_unchanged(file, "mine again", *written.value().version);
  ASSERT_TRUE(changed.ok());
  EXPECT_EQ(changed.value().outcome, WriteOutcome::Changed);
  EXPECT_EQ(changed.value().version, shell::current_file_version(file));
  EXPECT_EQ(read(file), "theirs");
  EXPECT_FALSE(fs::exists(file + ".tmp"));
  EXPECT_TRUE(capture.contains("⚠️ ATOMIC_WRITE - The document was changed by another program: " + file));
  EXPECT_EQ(to_ordered_json(changed.value())["conflict"], "changed");

  // Removed by another program: not re-created.
  fs::remove(file);
  auto deleted = atomic_write_unchanged(file, "mine again", *written.value().version);
  ASSERT_TRUE(deleted.ok());
  EXPECT_EQ(deleted.value().outcome, WriteOutcome::Deleted);
  EXPECT_FALSE(fs::exists(file));
  // With the document gone there is no version to answer, so the token is null, while a changed
  // document answers the version now there.
  EXPECT_EQ(to_ordered_json(deleted.value()).dump(), R"({"written":false,"conflict":"deleted","version":null})");

  // No version to keep: written whatever is there, and the version answered.
  auto recreated = atomic_write_unchanged(file, "mine again", "");
  ASSERT_TRUE(recreated.ok());
  EXPECT_EQ(recreated.value().outcome, WriteOutcome::Written);
  EXPECT_EQ(read(file), "mine again");
  EXPECT_EQ(recreated.value().version, shell::current_file_version(file));

  // Failures stay failures.
  auto failed = atomic_write_unchanged(path("missing/notes.vel"), "x", read_version);
  // A missing folder is an error, not a Deleted outcome: outcomes are kept for conflicts over the
  // document itself.
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Parent directory does not exist: " + path("missing"));
}

TEST_F(AtomicWrite, OverlappingSavesOfOneDocumentLeaveOneWholeVersion) {
  const std::string file = path("notes.vel");
  std::vector<std::string> versions;
  // Letters repeat after 26 versions but lengths do not: versions 0 and 26 are both made of A,
  // with 65536 and 65562 bytes. Each version can therefore be told from the others.
  for (int i = 0; i < 50; ++i) versions.push_back(std::string(64 * 1024 + i, static_cast<char>('A' + i % 26)));
  std::vector<std::thread> writers;
  std::atomic<int> failures = 0;
  for (const auto& v : versions)
    writers.emplace_back([&, v] {
      // Failures are counted atomically and checked after the join. All writers use the same
      // temporary name, so unless they take turns one could rename or overwrite the file another
      // is still writing.
      if (!atomic_write(file, v).ok()) ++failures;
    });
  for (auto& t : writers) t.join();
  EXPECT_EQ(failures, 0);
  const std::string final = read(file);
  EXPECT_NE(std::find(versions.begin(), versions.end(), final), versions.end()) << "torn document, "
                                                                                 << final.size() << " bytes";
  EXPECT_FALSE(fs::exists(file + ".tmp"));
}

// Version n of a document: its number on the first line, then a body that
// depends on n, so that any mix of two versions is detected.
std::string version_text(unsigned n) {
  // The body is reproducible from n alone, because mt19937 gives the same sequence for the same
  // seed. Its length varies too: version 5000 has 100000 + 904 letters after its number, so a
  // leftover tail would show.
  std::string text = std::to_string(n) + "\n";
  std::mt19937 fill(n);
  text.reserve(text.size() + 100000 + n % 4096);
  for (unsigned i = 0; i < 100000 + n % 4096; ++i) text += static_cast<char>('a' + fill() % 26);
  return text;
}

TEST_F(AtomicWrite, KillingTheWriterNeverLeavesATornDocument) {
  const std::string file = path("notes.vel");
  // Version 0 is in place before the first child starts, so a child killed before its first rename
  // still leaves a whole document to read.
  ASSERT_TRUE(atomic_write(file, version_text(0)).ok());
  std::mt19937 random(20240131);
  for (int round = 0; round < 200; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Runs until it is killed. SIGKILL cannot be caught, so no cleanup runs in the child, and a
      // temporary file it leaves behind has to be coped with by the next round's writer.
      for (unsigned n = 1;; ++n) (void)atomic_write(file, version_text(n));
    }
    ::usleep(random() % 3000);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const std::string text = read(file);
    const auto newline = text.find('\n');
    ASSERT_NE(newline, std::string::npos) << "round " << round;
    // The number read back tells which version to rebuild for the comparison, as the parent cannot
    // know how far the child got.
    const unsigned n = static_cast<unsigned>(std::stoul(text.substr(0, newline)));
    ASSERT_EQ(text, version_text(n)) << "round " << round << ": version " << n << " is torn";
  }
}

// The function returns nothing, so its log is what tells the cases apart: silent for an absent
// file, a debug line for a removed one, an error for a failure.
TEST_F(AtomicWrite, RemoveTempFile) {
  {
    log::Capture capture;
    remove_temp_file(path("absent.tmp"));
    EXPECT_TRUE(capture.entries().empty());
  }
  {
    put(path("a.tmp"), "x");
    log::Capture capture;
    remove_temp_file(path("a.tmp"));
    EXPECT_FALSE(fs::exists(path("a.tmp")));
    EXPECT_EQ(lines(capture), (std::vector<std::string>{"DEBUG 🧹 ATOMIC_WRITE - Temporary file cleaned up: " +
                                                         path("a.tmp")}));
  }
  {
    // The folder is empty on purpose. A removal that also accepts empty folders would delete it,
    // whereas this one must fail and say so.
    fs::create_directory(path("d.tmp"));
    log::Capture capture;
    remove_temp_file(path("d.tmp"));
    const auto logged = lines(capture);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(logged[0].starts_with("ERROR ⚠️ ATOMIC_WRITE - Failed to clean up temporary file " + path("d.tmp") +
                                      ": "))
        << logged[0];
  }
}

}  // namespace
}  // namespace vellanes::commands::file_operations
