/*
 * Checks the install path on real temporary folders through install_package, and the choice of
 * command through installer_command. Where the real launcher is used, the package is either a
 * shell script that reports what it finds around it or bytes that cannot run. The other installs
 * pass a fake launcher that returns a made-up process id, so they can check files, modes and
 * messages without starting anything.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "shell/updater/installer.hpp"
#include "shell/updater/testing/support.hpp"

namespace vellanes::shell::updater {
namespace {

using testing::TempDir;

// lstat keeps a link from passing for its target. If it fails, the zeroed st makes the result 0,
// which matches none of the expected modes.
unsigned mode_of(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Works because the installer is a child of the test. Death by a signal and a failed wait both
// give -1, so only a normal exit can yield 0.
int wait_for(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A descriptor without close-on-exec, as a careless library might leave
// one (the single-instance socket must never reach the installer).
struct LeakyDescriptor {
  static constexpr int kNumber = 57;
  LeakyDescriptor() {
    // dup2 gives the copy no close-on-exec flag, so descriptor 57 would survive into the installer
    // if spawn_detached did not close it. The number must match the one in the test script.
    int fd = ::open("/dev/null", O_RDONLY);
    ::dup2(fd, kNumber);
    ::close(fd);
  }
  ~LeakyDescriptor() { ::close(kNumber); }
};

TEST(UpdaterInstaller, RunsTheVerifiedPackageFromAPrivateFolderDetachedAndWithNoDescriptorOfOurs) {
  TempDir dir;
  const auto report = dir.path() / "report.txt";
  // The script redirects its own output because it is started with /dev/null there. Field 6 of
  // /proc/$$/stat is the session id, and the final mv makes the report appear under its name only
  // once it is complete.
  const std::string script = "#!/bin/sh\n"
                             "exec 1>\"" + report.string() + ".tmp\"\n"
                             "echo \"pwd=$(pwd)\"\n"
                             "if [ -e /proc/$$/fd/57 ]; then echo fd57=open; else echo fd57=closed; fi\n"
                             "echo \"sid=$(cut -d' ' -f6 /proc/$$/stat) pid=$$\"\n"
                             "mv \"" + report.string() + ".tmp\" \"" + report.string() + "\"\n";
  LeakyDescriptor leak;
  InstallOptions options{dir.path() / "com.vellanes" / "updates", {}};
  auto started = install_package(testing::bytes_of(script), "https://h/r/Vellanes_0.9.0.AppImage", options);
  ASSERT_TRUE(started.ok()) << started.error();
  // Waiting here makes sure the report is finished before it is read.
  ASSERT_EQ(wait_for(started.value().pid), 0);

  const auto file = started.value().package;
  EXPECT_EQ(file.filename(), "Vellanes_0.9.0.AppImage");
  EXPECT_EQ(file.parent_path().parent_path(), options.updates_dir);
  EXPECT_EQ(testing::read_file(file), script);
  EXPECT_EQ(mode_of(file), 0700u);
  EXPECT_EQ(mode_of(file.parent_path()), 0700u);
  EXPECT_EQ(mode_of(options.updates_dir), 0700u);
  EXPECT_EQ(mode_of(options.updates_dir.parent_path()), 0700u);

  const std::string out = testing::read_file(report);
  EXPECT_NE(out.find("pwd=" + file.parent_path().string() + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("fd57=closed"), std::string::npos) << out;
  const std::string pid = std::to_string(started.value().pid);
  // A session id equal to the process id shows that the installer leads a session of its own.
  EXPECT_NE(out.find("sid=" + pid + " pid=" + pid), std::string::npos) << out;
}

TEST(UpdaterInstaller, EveryInstallGetsItsOwnFolder) {
  TempDir dir;
  InstallOptions options{dir.path() / "id" / "updates", [](const LaunchRequest&) -> Result<pid_t> { return 1; }};
  // Both installs use the same address and so get the same file name; only the folder made by
  // mkdtemp tells them apart.
  auto a = install_package(testing::bytes_of("a"), "https://h/p.AppImage", options);
  auto b = install_package(testing::bytes_of("b"), "https://h/p.AppImage", options);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(a.value().package.parent_path(), b.value().package.parent_path());
  EXPECT_EQ(testing::read_file(a.value().package), "a");
}

TEST(UpdaterInstaller, AnUnstartablePackageFailsAndLeavesNothingBehind) {
  TempDir dir;
  InstallOptions options{dir.path() / "id" / "updates", {}};
  // The bytes are no runnable program, so posix_spawn itself reports the error, and the package is
  // deleted with its unkept PackageFile.
  auto started = install_package(testing::bytes_of(std::string("\x7f\x45\x4c\x46garbage", 11)),
                                 "https://h/p.AppImage", options);
  ASSERT_FALSE(started.ok());
  EXPECT_NE(started.error().find("cannot be started"), std::string::npos) << started.error();
  EXPECT_TRUE(std::filesystem::is_empty(options.updates_dir));
}

TEST(UpdaterInstaller, RefusesAnUpdatesFolderThatIsALink) {
  TempDir dir, elsewhere;
  std::filesystem::create_directories(dir.path() / "id");
  // create_directories accepts the link as an existing folder; the refusal comes from the lstat
  // check in private_folder.
  std::filesystem::create_directory_symlink(elsewhere.path(), dir.path() / "id" / "updates");
  bool launched = false;
  InstallOptions options{dir.path() / "id" / "updates", [&](const LaunchRequest&) -> Result<pid_t> {
                           launched = true;
                           return 1;
                         }};
  auto started = install_package(testing::bytes_of("x"), "https://h/p.AppImage", options);
  EXPECT_FALSE(started.ok());
  EXPECT_FALSE(launched);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

// Where pkexec is missing a .deb cannot be installed from here: the verified
// package stays where it is, and the message says how to install it.
TEST(UpdaterInstaller, ADebianPackageWithoutPkexecIsKeptAndTheMessageSaysHowToInstallIt) {
  TempDir dir;
  struct Case {
    const char* name;
    std::filesystem::path pkexec;
    bool started;
  };
  // The order matters: both cases share one updates folder, and a started package is kept too, so
  // running that case first would leave two files for the count below.
  const std::vector<Case> cases = {
      {"pkexec missing", dir.path() / "no" / "pkexec", false},
      {"pkexec present", "/bin/true", true},
  };
  for (const auto& c : cases) {
    std::vector<LaunchRequest> launched;
    InstallOptions options{dir.path() / "id" / "updates", [&](const LaunchRequest& r) -> Result<pid_t> {
                             launched.push_back(r);
                             return 1;
                           }};
    // The fake launcher runs nothing, so /bin/true only has to pass the execute-permission check
    // in start_installer.
    options.pkexec = c.pkexec;
    auto started = install_package(testing::bytes_of("deb bytes"), "https://h/vellanes_0.9.0_amd64.deb", options);
    ASSERT_EQ(started.ok(), c.started) << c.name;
    if (c.started) {
      ASSERT_EQ(launched.size(), 1u) << c.name;
      EXPECT_EQ(launched[0].program, "/bin/true") << c.name;
      continue;
    }
    EXPECT_TRUE(launched.empty()) << c.name;
    // The one package file left, whole, is the one the message names.
    std::vector<std::filesystem::path> kept;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(options.updates_dir))
      if (entry.is_regular_file()) kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u) << c.name;
    EXPECT_EQ(kept[0].filename(), "vellanes_0.9.0_amd64.deb");
    EXPECT_EQ(testing::read_file(kept[0]), "deb bytes");
    EXPECT_EQ(started.error(),
              c.pkexec.string() + " is not available to install a .deb package with administrator rights. The update "
              "was downloaded and its signature checks out; it is kept at " + kept[0].string() +
              ". To install it, run in a terminal: sudo apt-get install " + kept[0].string());
  }
}

TEST(UpdaterInstaller, DebianPackagesGoThroughPkexecAptGet) {
  // installer_command works on the path alone, so neither package has to exist.
  auto deb = installer_command("/c/updates/update-abc/vellanes_0.9.0_amd64.deb");
  EXPECT_EQ(deb.program, "/usr/bin/pkexec");
  EXPECT_EQ(deb.argv, (std::vector<std::string>{"pkexec", "/usr/bin/apt-get", "install", "--yes",
                                                "/c/updates/update-abc/vellanes_0.9.0_amd64.deb"}));
  auto app = installer_command("/c/updates/update-abc/Vellanes.AppImage");
  EXPECT_EQ(app.program, "/c/updates/update-abc/Vellanes.AppImage");
  EXPECT_EQ(app.argv, std::vector<std::string>{"/c/updates/update-abc/Vellanes.AppImage"});
  EXPECT_EQ(app.working_directory, "/c/updates/update-abc");
}

}  // namespace
}  // namespace vellanes::shell::updater
