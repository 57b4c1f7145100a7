#pragma once
// The frame's four band outlines as path texts ("M 0 0 l 800 0 l -10 20 l -770 0 Z") and a
// small reader that turns such a text into absolute points for drawing.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarlin::engine {

// The band widths of a frame on a page of `width` x `height` pixels.
struct FrameBands {
  int width = 0;
  int height = 0;
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};

// The closed outlines of the top, right, bottom and left bands, in that order. Each band is a
// trapezoid whose ends are cut at 45 degrees where it meets its neighbours.
std::array<std::string, 4> FrameBandPaths(const FrameBands& bands);

struct PathStep {
  enum class Kind { Move, Line, Close };
  Kind kind = Kind::Move;
  double x = 0;  // absolute end point (the figure's start for Close)
  double y = 0;
};

// Reads a path text of the commands M/m (move), L/l (line; the lower-case forms are relative)
// and Z/z (close), with numbers separated by blanks or commas; a command letter may be
// followed by several coordinate pairs. A number may carry several signs ("--5" is 5), which
// is what the band outlines produce when two bands together are wider than the page.
// Empty when the text is not such a path.
std::optional<std::vector<PathStep>> ReadPath(std::string_view text);

}  // namespace quarlin::engine
