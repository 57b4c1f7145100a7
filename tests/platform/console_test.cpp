/*
 * Checks what the console functions send to a standard descriptor, and how they behave when that
 * is a terminal and when it is not. Redirect puts a file or a pseudo-terminal in place of stdin or
 * stdout for the length of a block, and the test looks at the other end afterwards. The
 * redirection changes the whole process, so the block has to end before results are read and
 * before GoogleTest prints again.
 */
#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace quarlin::platform {
namespace {

using test::Lines;
using test::ReadFile;
using test::TempDir;

// Points a standard descriptor at another file for the life of the object.
class Redirect {
 public:
  Redirect(int target, int replacement) : target_(target), saved_(::dup(target)) {
    // Flushes before the switch, so that text still buffered goes to the old target; the
    // destructor flushes again so that text from within the block goes to the replacement.
    std::fflush(nullptr);
    EXPECT_GE(saved_, 0);
    EXPECT_GE(::dup2(replacement, target), 0);
  }
  ~Redirect() {
    std::fflush(nullptr);
    ::dup2(saved_, target_);
    ::close(saved_);
  }
  // A copy would restore the descriptor twice and close saved_ twice.
  Redirect(const Redirect&) = delete;
  Redirect& operator=(const Redirect&) = delete;

 private:
  int target_;
  int saved_;
};

int OpenFile(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
  EXPECT_GE(fd, 0) << path;
  return fd;
}

TEST(ConsoleTest, ControlCharactersAreWrittenOut) {
  struct Case {
    std::string text;
    std::string shown;
  };
  // The text with a NUL is given its length, as the literal alone would end at that byte. The
  // literal after \x9B is split because a hex escape would otherwise swallow the digits 31. C1
  // controls are U+0080 to U+009F, so U+00A0 just above them passes unchanged, as do a lone lead
  // byte and a backslash.
  const Case cases[] = {
      {"plain name.tif", "plain name.tif"},
      {"a\x1B[2Jb", "a\\e[2Jb"},
      {"line\nfake line", "line\\nfake line"},
      {"cr\r tab\t", "cr\\r tab\\t"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"\x01\x1F\x7F", "\\x01\\x1F\\x7F"},
      {"csi \xC2\x9B"
       "31m",
       "csi \\xC2\\x9B31m"},  // a C1 control in UTF-8
      {"\xC2\xA0 \xC3\xA9 \xE9\xA1\xB5 \\back", "\xC2\xA0 \xC3\xA9 \xE9\xA1\xB5 \\back"},
      {"\xC2", "\xC2"},
  };
  for (const Case& c : cases) EXPECT_EQ(PrintableLine(c.text), c.shown) << c.shown;
}

TEST(ConsoleTest, LinesFromSeveralThreadsStayWhole) {
  TempDir dir;
  const std::string path = dir / "out.txt";
  const int fd = OpenFile(path, O_WRONLY | O_CREAT | O_TRUNC);
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  {
    const Redirect redirect(STDOUT_FILENO, fd);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        // Each thread repeats its own letter 300 times, so a line mixed from two threads cannot
        // match the expected text.
        const std::string line = "thread " + std::to_string(t) + " " + std::string(300, 'a' + t);
        for (int i = 0; i < kLines; ++i) WriteLine(line);
      });
    }
    for (std::thread& thread : threads) thread.join();
    // Written after the joins, so it is certain to be the last line.
    WriteLine("UTF-8 \xC3\xA9");
  }
  ::close(fd);
  const std::string output = ReadFile(path);
  EXPECT_EQ(output.find('\r'), std::string::npos);
  const std::vector<std::string> lines = Lines(output);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines + 1));
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    // "thread " has 7 characters, which puts the thread's digit at index 7. This holds for thread
    // numbers of one digit.
    const int t = lines[i][7] - '0';
    ASSERT_EQ(lines[i], "thread " + std::to_string(t) + " " + std::string(300, 'a' + t));
  }
  EXPECT_EQ(lines.back(), "UTF-8 \xC3\xA9");
}

TEST(ConsoleTest, TitleIsNotWrittenWhenOutputIsNoTerminal) {
  TempDir dir;
  const std::string path = dir / "out.txt";
  const int fd = OpenFile(path, O_WRONLY | O_CREAT | O_TRUNC);
  {
    const Redirect redirect(STDOUT_FILENO, fd);
    SetConsoleTitle("Quarlin 3.2");
  }
  ::close(fd);
  EXPECT_EQ(ReadFile(path), "");
}

TEST(ConsoleTest, WaitForKeyReturnsAtOnceWithoutATerminal) {
  const int fd = OpenFile("/dev/null", O_RDONLY);
  const Redirect redirect(STDIN_FILENO, fd);
  WaitForKey();  // would block forever if it read from a non-terminal
  ::close(fd);
  SUCCEED();
}

// A pseudo-terminal pair: the test plays the user at the master side.
class PseudoTerminal {
 public:
  // The slave side can be opened only after grantpt() and unlockpt(). On a failure the constructor
  // returns early with slave_ still -1, and ok() lets the test skip. O_NOCTTY keeps the pair from
  // becoming the controlling terminal of the test program.
  PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const char* name = ::ptsname(master_);
    if (name != nullptr) slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  ~PseudoTerminal() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  bool ok() const { return master_ >= 0 && slave_ >= 0; }
  int master() const { return master_; }
  int slave() const { return slave_; }

 private:
  int master_ = -1;
  int slave_ = -1;
};

TEST(ConsoleTest, TitleIsAnEscapeSequenceOnATerminal) {
  PseudoTerminal pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal";
  {
    const Redirect redirect(STDOUT_FILENO, pty.slave());
    // The BEL (\x07) in the title would end the escape sequence, and ESC could start another. Both
    // are dropped, so the one BEL that arrives is the terminator: 4 bytes of introduction, 11 of
    // title and 1 of ending.
    SetConsoleTitle("Quarlin\x1B 3.2\x07");
  }
  char buffer[64] = {};
  const ssize_t got = ::read(pty.master(), buffer, sizeof buffer);
  ASSERT_GT(got, 0);
  // Control characters inside the title are dropped so they cannot end the sequence early.
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(got)), "\x1B]0;Quarlin 3.2\x07");
}

TEST(ConsoleTest, WaitForKeyTakesOneKeyAndRestoresTheTerminal) {
  PseudoTerminal pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal";
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.slave(), &before), 0);
  // The terminal has to start in line mode, or the comparison at the end would prove nothing about
  // restoring it.
  ASSERT_NE(before.c_lflag & ICANON, 0u);
  // The key is typed before the wait starts, so a wrong mode shows as a failure, not a hang:
  // in line mode a single "x" without a line end would never be delivered.
  ASSERT_EQ(::write(pty.master(), "x", 1), 1);
  {
    const Redirect redirect(STDIN_FILENO, pty.slave());
    WaitForKey();
  }
  termios after{};
  ASSERT_EQ(::tcgetattr(pty.slave(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
}

}  // namespace
}  // namespace quarlin::platform
