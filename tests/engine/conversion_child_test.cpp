// Starting the worker children: they end with the process that started them, and a program
// that cannot be started is told at once.

#include "engine/conversion_child.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/file_descriptor.h"
#include "support/test_support.h"

namespace quarlin::engine {
namespace {

class ConversionChildTest : public ::testing::Test {
 protected:
  void TearDown() override { SetConversionChildProgram(""); }
  test::TempDir dir_;
};

// Exit codes of the keeper process below.
constexpr int kChildEndedBySigterm = 0;
constexpr int kNoChild = 10;
constexpr int kChildEndedOtherwise = 11;

TEST_F(ConversionChildTest, AChildEndsWhenTheWindowThatStartedItDies) {
  // A child that would wait a minute for a job that never comes.
  const std::string waiting = dir_ / "waiting";
  test::WriteFile(waiting, "#!/bin/sh\nexec sleep 60\n");
  ::chmod(waiting.c_str(), 0755);
  SetConversionChildProgram(waiting);
  int pids[2];
  ASSERT_EQ(::pipe(pids), 0);
  const pid_t keeper = ::fork();
  ASSERT_GE(keeper, 0);
  if (keeper == 0) {
    // A child that lives on ends this process by the alarm instead of hanging the test.
    ::alarm(30);
    // Orphans are handed to this process, so it can see how the child ended.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    const pid_t window = ::fork();
    if (window == 0) {
      int ends[2];
      pid_t started = -1;
      if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
        const platform::FileDescriptor theirs(ends[1]);
        started = SpawnWorkerChild(theirs.get(), kConversionChildArgument).value_or(-1);
      }
      [[maybe_unused]] const ssize_t sent = ::write(pids[1], &started, sizeof started);
      ::pause();
      ::_exit(0);
    }
    ::close(pids[1]);
    pid_t child = -1;
    if (window < 0 || ::read(pids[0], &child, sizeof child) != sizeof child || child <= 0) {
      ::_exit(kNoChild);
    }
    ::kill(window, SIGKILL);
    ::waitpid(window, nullptr, 0);
    int status = 0;
    if (::waitpid(child, &status, 0) != child) ::_exit(kChildEndedOtherwise);
    ::_exit(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM ? kChildEndedBySigterm
                                                               : kChildEndedOtherwise);
  }
  ::close(pids[0]);
  ::close(pids[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(keeper, &status, 0), keeper);
  ASSERT_TRUE(WIFEXITED(status)) << "the keeper ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), kChildEndedBySigterm);
}

TEST_F(ConversionChildTest, AProgramThatCannotBeStartedIsNoChild) {
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  const platform::FileDescriptor mine(ends[0]);
  const platform::FileDescriptor theirs(ends[1]);
  for (const std::string& program : {dir_ / "missing", dir_.path().string()}) {
    SetConversionChildProgram(program);
    EXPECT_FALSE(SpawnWorkerChild(theirs.get(), kConversionChildArgument).has_value()) << program;
  }
}

}  // namespace
}  // namespace quarlin::engine
