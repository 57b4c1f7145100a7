// The program as `cmake --install` lays it out: the manual F1 opens, the window icon, and the
// window class the desktop entry names, the last seen by a real X server.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QIcon>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop/commands.h"
#include "desktop/qt_environment.h"
#include "desktop/window_identity.h"
#include "support/test_support.h"

// Declared at global scope, before the namespaces open, so that it names the C library's variable.
extern char** environ;

namespace quarlin::test {
namespace {

namespace fs = std::filesystem;

// The pointers refer into the given strings, so the vector must outlive the result and stay
// unchanged while it is used. The closing null marks the end of the list for posix_spawnp.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Builds the parent's environment with the entries of `extra` taking the place of variables of the
// same name. Each entry needs an equals sign: without one, zero characters would be compared and
// every inherited variable would count as replaced.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extra) {
  std::vector<std::string> variables;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string variable(*e);
    bool replaced = false;
    for (const std::string& x : extra) {
      // The equals sign is part of the comparison, so DISPLAY=:7 replaces an inherited DISPLAY=:0
      // by matching eight characters, but leaves a longer name such as DISPLAY_X alone.
      replaced = replaced || variable.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
    }
    if (!replaced) variables.push_back(variable);
  }
  variables.insert(variables.end(), extra.begin(), extra.end());
  return variables;
}

// Starts `args` (found on PATH) with standard output into `outFd` (or /dev/null when -1).
pid_t Start(std::vector<std::string> args, const std::vector<std::string>& environment = {},
            int outFd = -1) {
  std::vector<std::string> variables = EnvironmentWith(environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (outFd >= 0) {
    // The duplicate on descriptor 1 does not inherit the close-on-exec flag, so the child keeps
    // its output while the original pipe descriptor closes.
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = -1;
  const auto argv = Pointers(args);
  const auto envp = Pointers(variables);
  // posix_spawnp returns an error number on failure. It is turned into -1, which Wait and
  // Background both take as "nothing was started".
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Gives the exit code, or 128 plus the signal number, so an end by SIGTERM (15) reads as 143. The
// test for pid comes first because waitpid with -1 would collect any child.
int Wait(pid_t pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Standard output of a finished program.
std::string Output(const std::vector<std::string>& args,
                   const std::vector<std::string>& environment = {}) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  const pid_t pid = Start(args, environment, fds[1]);
  // The parent's copy of the write end must go, or the read loop would never see the end of the
  // output.
  close(fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(fds[0]);
  // Waiting comes after reading: a child that writes more than the pipe holds would block, and
  // waiting first would then hang both sides. If the start failed, the read ends at once and the
  // text is empty.
  Wait(pid);
  return text;
}

// A program started in the background, ended with SIGTERM when the object goes.
class Background {
 public:
  explicit Background(pid_t pid) : pid_(pid) {}
  ~Background() {
    // Without this check, kill with -1 would signal every process the user may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Collects the child, so it is gone before objects declared earlier are destroyed.
    Wait(pid_);
  }
  // A copy would signal and wait for the same process a second time.
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
};

// The value of `key=` in a desktop entry.
std::string EntryValue(const std::string& entry, const std::string& key) {
  for (const std::string& line : Lines(entry)) {
    // Matches only at the start of a line and includes the equals sign, so Icon does not match a
    // longer key. The first match wins, whatever section it is in.
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return {};
}

// Installs the build once into a temporary prefix that all tests of the suite share, so a test
// that alters the tree must restore it.
class InstalledTreeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = std::make_unique<TempDir>();
    const int status = Wait(Start(
        {"cmake", "--install", QUARLIN_BUILD_DIR, "--prefix", (tree_->path() / "usr").string()}));
    ASSERT_EQ(status, 0) << "cmake --install failed";
  }
  static void TearDownTestSuite() { tree_.reset(); }

  static fs::path Prefix() { return tree_->path() / "usr"; }
  static std::string Bin() { return (Prefix() / "bin").string() + "/"; }

  static std::unique_ptr<TempDir> tree_;
};
std::unique_ptr<TempDir> InstalledTreeTest::tree_;

TEST_F(InstalledTreeTest, F1OpensTheInstalledManualWhereverTheTreeIs) {
  const fs::path manual = Prefix() / "share/pexmoor/pexmoor.html";
  ASSERT_TRUE(fs::is_regular_file(manual));
  EXPECT_EQ(fs::weakly_canonical(desktop::ManualPath(Bin())), manual);
  // Moved as a whole, the tree still finds its own manual.
  const fs::path moved = tree_->path() / "moved";
  // The checks up to the rename back are EXPECT ones, which do not return, so the shared tree gets
  // its name back even when one fails.
  fs::rename(Prefix(), moved);
  EXPECT_EQ(fs::weakly_canonical(desktop::ManualPath(moved.string() + "/bin/")),
            moved / "share/pexmoor/pexmoor.html");
  fs::rename(moved, Prefix());
  // A build keeps it beside the program.
  const fs::path built = fs::path(QUARLIN_BINARY).parent_path();
  EXPECT_EQ(fs::weakly_canonical(desktop::ManualPath(built.string() + "/")),
            built / "pexmoor.html");
}

TEST_F(InstalledTreeTest, ThePreviewFindsTheInstalledSample) {
  const fs::path sample = Prefix() / "share/pexmoor/sample.tif";
  ASSERT_TRUE(fs::is_regular_file(sample));
  EXPECT_EQ(fs::weakly_canonical(desktop::InstalledDataFile(Bin(), "sample.tif")), sample);
  // Comparing the contents with the build's copy shows that the install step put the right file
  // there, not just one of that name.
  EXPECT_EQ(ReadFile(sample.string()), ReadFile(QUARLIN_BUILD_DIR "/src/sample.tif"));
}

TEST_F(InstalledTreeTest, TheWindowIconHasEveryInstalledSize) {
  const QIcon icon = desktop::InstalledWindowIcon(Bin());
  ASSERT_FALSE(icon.isNull());
  QList<int> widths;
  for (const QSize size : icon.availableSizes()) widths.append(size.width());
  // Sorted so that the comparison does not depend on the order in which the icon reports its
  // sizes.
  std::sort(widths.begin(), widths.end());
  EXPECT_EQ(widths, (QList<int>{16, 24, 32, 48, 64, 128, 256}));
  EXPECT_EQ(icon.pixmap(48).toImage().size(), QSize(48, 48));
}

// The installed program's window on an X server, as a dock sees it: its class names the
// desktop entry's StartupWMClass, and it carries the icon.
TEST_F(InstalledTreeTest, TheWindowCarriesTheEntrysClassAndTheIcon) {
  const std::string entry = ReadFile(
      (Prefix() / "share/applications" / (std::string(desktop::kDesktopEntryId) + ".desktop"))
          .string());
  const std::string windowClass = EntryValue(entry, "StartupWMClass");
  EXPECT_EQ(windowClass, desktop::kWindowClass);
  const std::string iconName = EntryValue(entry, "Icon");
  EXPECT_TRUE(
      fs::is_regular_file(Prefix() / "share/icons/hicolor/48x48/apps" / (iconName + ".png")));

  // Plain pipe, because Xvfb has to inherit the write end under the number passed on its command
  // line. Only the read end is marked close-on-exec.
  int displayPipe[2];
  ASSERT_EQ(pipe(displayPipe), 0);
  fcntl(displayPipe[0], F_SETFD, FD_CLOEXEC);
  // With -displayfd the server picks a free display itself and writes its number and a newline
  // once it is ready, so parallel runs do not collide.
  Background server(Start({"Xvfb", "-displayfd", std::to_string(displayPipe[1]), "-screen", "0",
                           "1280x1024x24", "-nolisten", "tcp"}));
  // With this copy closed, the read loop ends if Xvfb exits early instead of blocking.
  close(displayPipe[1]);
  ASSERT_GT(server.pid(), 0) << "Xvfb could not be started";
  std::string number;
  char c = 0;
  while (read(displayPipe[0], &c, 1) == 1 && c != '\n') number += c;
  close(displayPipe[0]);
  ASSERT_FALSE(number.empty()) << "Xvfb did not say its display";

  TempDir home;
  // XDG_RUNTIME_DIR must be accessible to its owner only, and this folder serves as one below.
  ASSERT_EQ(chmod(home.path().c_str(), 0700), 0);
  const std::vector<std::string> environment = {"DISPLAY=:" + number, "QT_QPA_PLATFORM=xcb",
                                                "XDG_CONFIG_HOME=" + home.path().string(),
                                                "XDG_RUNTIME_DIR=" + home.path().string()};
  // Declared after the server and the home folder, so it is destroyed first and the program ends
  // while its display still exists.
  Background program(Start({Bin() + "quarlin"}, environment));
  ASSERT_GT(program.pid(), 0);

  // xwininfo lists each window as: 0x1a00007 "Quarlin 3.2": ("instance" "class")  ...
  std::string windowLine;
  // The window appears some time after the start, so the window list is polled every 100 ms for up
  // to 30 seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (windowLine.empty() && std::chrono::steady_clock::now() < deadline) {
    for (const std::string& line : Lines(Output({"xwininfo", "-root", "-tree"}, environment))) {
      // The opening quote ties the match to the start of the title, and the second test asks for
      // the class part after it.
      if (line.find("\"Quarlin") != std::string::npos && line.find(": (") != std::string::npos) {
        windowLine = line;
      }
    }
    if (windowLine.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(windowLine.empty()) << "the window did not appear";
  // The closing parenthesis makes this match the second string of the pair, the class, and not the
  // instance name.
  EXPECT_NE(windowLine.find(" \"" + windowClass + "\")"), std::string::npos) << windowLine;

  std::istringstream fields(windowLine);
  std::string id;
  // The first field of the line is the window id, such as 0x1a00007, which xprop takes as it is.
  fields >> id;
  // The icon property is large, so only its beginning is requested; the prefix checked next is
  // printed only if the property exists.
  const std::string icon = Output({"xprop", "-id", id, "-len", "64", "_NET_WM_ICON"}, environment);
  EXPECT_EQ(icon.rfind("_NET_WM_ICON(CARDINAL) = ", 0), 0U) << icon;
}

}  // namespace
}  // namespace quarlin::test
