#include "platform/console.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

namespace quarlin::platform {

namespace {

std::mutex g_outputLock;
std::string g_statusLine;  // guarded by g_outputLock
thread_local LineCapture* t_capture = nullptr;

// Writes all bytes to a descriptor, retrying after interruptions; a closed output is ignored.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Control characters inside a title would end the escape sequence early or start another.
std::string PrintableTitle(std::string_view title) {
  std::string clean;
  for (const char c : title) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) clean += c;
  }
  return clean;
}

void AppendHex(std::string& out, unsigned char byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
}

constexpr std::string_view kEraseLine = "\r\x1B[K";

// Writes a line (made printable), with the status line taken away for it and drawn again
// after it.
void WriteUnderLock(int fd, std::FILE* stream, std::string_view text) {
  std::string line = PrintableLine(text);
  line += '\n';
  const std::lock_guard guard(g_outputLock);
  // Anything buffered in stdio first, so the order of lines holds.
  std::fflush(stream);
  if (!g_statusLine.empty()) WriteAll(STDERR_FILENO, kEraseLine);
  WriteAll(fd, line);
  if (!g_statusLine.empty()) WriteAll(STDERR_FILENO, g_statusLine);
}

}  // namespace

std::string PrintableLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      AppendHex(out, byte);
      AppendHex(out, next);
      ++i;
    } else if (byte == 0x1B) {
      out += "\\e";
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      AppendHex(out, byte);
    } else {
      out += text[i];
    }
  }
  return out;
}

LineCapture::LineCapture() : outer_(t_capture) { t_capture = this; }
LineCapture::~LineCapture() { t_capture = outer_; }

std::vector<LineCapture::Line> LineCapture::Take() {
  std::vector<Line> taken;
  taken.swap(lines_);
  return taken;
}

void WriteLines(const std::vector<LineCapture::Line>& lines) {
  for (const LineCapture::Line& line : lines) {
    if (line.error) {
      WriteErrorLine(line.text);
    } else {
      WriteLine(line.text);
    }
  }
}

void WriteLine(std::string_view text) {
  if (t_capture != nullptr) return t_capture->Keep(false, text);
  WriteUnderLock(STDOUT_FILENO, stdout, text);
}

void WriteErrorLine(std::string_view text) {
  if (t_capture != nullptr) return t_capture->Keep(true, text);
  WriteUnderLock(STDERR_FILENO, stderr, text);
}

void SetStatusLine(std::string_view text) {
  const std::lock_guard guard(g_outputLock);
  std::fflush(stderr);
  WriteAll(STDERR_FILENO, kEraseLine);
  g_statusLine = PrintableLine(text);
  WriteAll(STDERR_FILENO, g_statusLine);
}

bool IsErrorTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void SetConsoleTitle(std::string_view title) {
  if (::isatty(STDOUT_FILENO) != 1) return;
  const std::string sequence = "\x1B]0;" + PrintableTitle(title) + "\x07";
  const std::lock_guard guard(g_outputLock);
  std::fflush(stdout);
  WriteAll(STDOUT_FILENO, sequence);
}

void WaitForKey() {
  if (::isatty(STDIN_FILENO) != 1) return;
  termios saved{};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  // No line buffering and no echo; with signals off, Ctrl+C is a key like any other and the
  // terminal is always restored.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
  char key = 0;
  while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  // A key such as an arrow sends several bytes: the rest must not reach the shell.
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

}  // namespace quarlin::platform
