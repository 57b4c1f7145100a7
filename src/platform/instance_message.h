#pragma once
// A second desktop start hands the file it was given to the window already running: one
// message over the local socket that window listens on.

#include <sys/types.h>

#include <optional>
#include <string>

namespace quarlin::platform {

// The longest message a window takes: a path of the system's longest length and its end.
inline constexpr std::size_t kInstanceMessageLimit = 4096 + 1;

// Connects to `socketPath`, checks that the process listening there is this user's, and
// sends `text` followed by a zero byte. False when nothing listens there, the listener is
// someone else's, the text holds a zero byte or is too long, or the socket fails.
bool SendInstanceMessage(const std::string& socketPath, const std::string& text);

// The user id of the process at the other end of a connected local socket; nullopt when the
// system does not say.
std::optional<uid_t> PeerUser(int socket);

// The text of a received message: the bytes before its zero byte; nullopt when there is no
// zero byte, something follows it, or it is longer than kInstanceMessageLimit.
std::optional<std::string> InstanceMessageText(const std::string& received);

}  // namespace quarlin::platform
