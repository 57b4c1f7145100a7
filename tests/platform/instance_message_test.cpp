// The message a second desktop start sends to the running window: its framing, and a sender
// that only talks to a listener of this user.

#include "platform/instance_message.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "support/test_support.h"

namespace quarlin::platform {
namespace {

TEST(InstanceMessageTest, OnlyOneZeroEndedTextIsAMessage) {
  using namespace std::string_literals;
  const std::string longest(kInstanceMessageLimit - 1, 'a');
  struct Case {
    std::string received;
    std::optional<std::string> text;
  };
  // clang-format off
  const Case cases[] = {
      {"/home/u/scan one.tif\0"s,  "/home/u/scan one.tif"},
      {"/a\nb.tif\0"s,             "/a\nb.tif"},  // a line break is part of a file name
      {longest + '\0',             longest},
      {longest + "a\0"s,           std::nullopt},  // too long
      {"/home/u/scan.tif",         std::nullopt},  // broken off before its end
      {"/a.tif\0/b.tif\0"s,        std::nullopt},  // something after the end
      {"\0"s,                      std::nullopt},
      {"",                         std::nullopt},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(InstanceMessageText(c.received), c.text) << c.received.substr(0, 40);
  }
}

TEST(InstanceMessageTest, TheSenderReachesAListenerOfThisUser) {
  test::TempDir folder;
  const std::string path = folder / "window.socket";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);

  std::string received;
  std::optional<uid_t> sender;
  std::thread reader([&] {
    const int connection = ::accept(listener, nullptr, nullptr);
    if (connection < 0) return;
    sender = PeerUser(connection);
    char buffer[256];
    for (ssize_t n; (n = ::read(connection, buffer, sizeof buffer)) > 0;)
      received.append(buffer, n);
    ::close(connection);
  });
  EXPECT_TRUE(SendInstanceMessage(path, "/home/u/scan.tif"));
  reader.join();
  ::close(listener);
  EXPECT_EQ(received, std::string("/home/u/scan.tif\0", 17));
  EXPECT_EQ(sender, ::geteuid());

  // Nothing listening, and texts no window could take.
  EXPECT_FALSE(SendInstanceMessage(folder / "none.socket", "/a.tif"));
  EXPECT_FALSE(SendInstanceMessage(path, std::string("/a\0b.tif", 8)));
  EXPECT_FALSE(SendInstanceMessage(path, std::string(kInstanceMessageLimit, 'a')));
  EXPECT_FALSE(SendInstanceMessage(path, ""));
  EXPECT_FALSE(SendInstanceMessage(std::string(200, 'x'), "/a.tif"));  // no such socket name
}

}  // namespace
}  // namespace quarlin::platform
