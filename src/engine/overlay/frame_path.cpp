/*
 * Builds the outlines of the four frame bands as path texts and parses such texts back into
 * absolute points. ReadPath drives a PathText cursor: it takes a command letter, then coordinate
 * pairs until the next letter or the end, tracking the current point and the start of the figure.
 * Malformed text fails the whole read, so a caller never gets a partial path.
 */
#include "engine/overlay/frame_path.h"

#include <cctype>
#include <charconv>
#include <cstdint>

namespace quarlin::engine {
namespace {

std::string Number(std::int64_t value) {
  // Holds the longest 64-bit value, 20 characters with its sign, so the conversion cannot run out
  // of room.
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n'; }

class PathText {
 public:
  explicit PathText(std::string_view text) : text_(text) {}

  void SkipSeparators() {
    while (pos_ < text_.size() && IsSeparator(text_[pos_])) ++pos_;
  }
  bool AtEnd() {
    SkipSeparators();
    return pos_ >= text_.size();
  }
  bool AtCommand() {
    SkipSeparators();
    return pos_ < text_.size() && std::isalpha(static_cast<unsigned char>(text_[pos_])) != 0;
  }
  // Call only after AtCommand returned true: the read has no bounds check.
  char TakeCommand() { return text_[pos_++]; }

  // A number with any run of leading signs, each "-" flipping it.
  std::optional<double> TakeNumber() {
    SkipSeparators();
    bool negative = false;
    while (pos_ < text_.size() && (text_[pos_] == '-' || text_[pos_] == '+')) {
      if (text_[pos_] == '-') negative = !negative;
      ++pos_;
    }
    double value = 0;
    const char* first = text_.data() + pos_;
    const char* last = text_.data() + text_.size();
    // The fixed format takes no exponent: "1e5" stops after the 1, and the "e" is then refused as
    // a command.
    const auto result = std::from_chars(first, last, value, std::chars_format::fixed);
    if (result.ec != std::errc() || result.ptr == first) return std::nullopt;
    pos_ += static_cast<std::size_t>(result.ptr - first);
    return negative ? -value : value;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::array<std::string, 4> FrameBandPaths(const FrameBands& b) {
  // Computed in 64 bits: the texts must hold whatever the settings say without overflow.
  const std::int64_t w = b.width, h = b.height, l = b.left, r = b.right, t = b.top, bt = b.bottom;
  // Negative when opposite bands overlap: width 100, left 60 and right 70 give -30, written below
  // as "--30", which TakeNumber reads as 30.
  const std::string across = Number(w - l - r);
  const std::string down = Number(h - t - bt);
  // Each outline follows the page edge, cuts in to an inner corner and returns along the inner
  // edge; Z draws the other slanted end.
  return {
      "M 0 0 l " + Number(w) + " 0 l -" + Number(r) + " " + Number(t) + " l -" + across + " 0 Z",
      "M " + Number(w) + " 0 l 0 " + Number(h) + " l -" + Number(r) + " -" + Number(bt) + " l 0 -" +
          down + " Z",
      "M " + Number(w) + " " + Number(h) + " l -" + Number(w) + " 0 l " + Number(l) + " -" +
          Number(bt) + " l " + across + " 0 Z",
      "M 0 " + Number(h) + " l 0 -" + Number(h) + " l " + Number(l) + " " + Number(t) + " l 0 " +
          down + " Z",
  };
}

std::optional<std::vector<PathStep>> ReadPath(std::string_view text) {
  PathText reader(text);
  std::vector<PathStep> steps;
  double x = 0, y = 0;            // current point
  double startX = 0, startY = 0;  // start of the current figure
  // Stays true after a close, so lines may go on from the figure's start without a new move.
  bool haveFigure = false;
  while (!reader.AtEnd()) {
    if (!reader.AtCommand()) return std::nullopt;
    const char command = reader.TakeCommand();
    switch (command) {
      case 'Z':
      case 'z':
        if (!haveFigure) return std::nullopt;
        steps.push_back({PathStep::Kind::Close, startX, startY});
        x = startX;
        y = startY;
        continue;
      case 'M':
      case 'm':
      case 'L':
      case 'l': break;
      default: return std::nullopt;
    }
    const bool relative = command == 'm' || command == 'l';
    bool first = true;
    // One or more coordinate pairs; after a move the further pairs are lines.
    do {
      const auto dx = reader.TakeNumber();
      if (!dx) return std::nullopt;
      const auto dy = reader.TakeNumber();
      if (!dy) return std::nullopt;
      const bool move = first && (command == 'M' || command == 'm');
      if (!move && !haveFigure) return std::nullopt;  // a line needs a starting point
      // In "M 0 0 l 800 0 l -10 20" the points become (0, 0), (800, 0) and (790, 20).
      x = relative ? x + *dx : *dx;
      y = relative ? y + *dy : *dy;
      if (move) {
        startX = x;
        startY = y;
        haveFigure = true;
      }
      steps.push_back({move ? PathStep::Kind::Move : PathStep::Kind::Line, x, y});
      first = false;
    } while (!reader.AtEnd() && !reader.AtCommand());
  }
  // A blank text gives an empty list, not a failure.
  return steps;
}

}  // namespace quarlin::engine
