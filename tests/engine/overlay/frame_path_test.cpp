/*
 * Checks the frame's outlines in both directions: FrameBandPaths writes one path string per side
 * of the page, and ReadPath turns such text into absolute steps or refuses it. Several tests feed
 * the written strings to the reader, so the two must agree on the notation, including the doubled
 * minus sign that overlapping bands produce.
 */
#include "engine/overlay/frame_path.h"

#include <gtest/gtest.h>

namespace quarlin::engine {
namespace {

using Kind = PathStep::Kind;

TEST(FramePath, BandOutlinesReadAsTheyAreWritten) {
  // The numbers are width, height, then the left, right, top and bottom band. The top band's inner
  // edge is 800 - 20 - 10 = 770 long, the right one's 600 - 20 - 40 = 540.
  const auto paths = FrameBandPaths({800, 600, 20, 10, 20, 40});
  EXPECT_EQ(paths[0], "M 0 0 l 800 0 l -10 20 l -770 0 Z");
  EXPECT_EQ(paths[1], "M 800 0 l 0 600 l -10 -40 l 0 -540 Z");
  EXPECT_EQ(paths[2], "M 800 600 l -800 0 l 20 -40 l 770 0 Z");
  EXPECT_EQ(paths[3], "M 0 600 l 0 -600 l 20 20 l 0 540 Z");
}

TEST(FramePath, TopBandIsATrapezoidWithCutEnds) {
  // The reader adds up relative lines: 800 - 10 gives 790, and 790 - 770 gives 20. The closing
  // step carries the start point, not the last one drawn.
  const auto steps = ReadPath(FrameBandPaths({800, 600, 20, 10, 20, 40})[0]);
  ASSERT_TRUE(steps);
  ASSERT_EQ(steps->size(), 5u);
  const PathStep expected[] = {{Kind::Move, 0, 0},
                               {Kind::Line, 800, 0},
                               {Kind::Line, 790, 20},
                               {Kind::Line, 20, 20},
                               {Kind::Close, 0, 0}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ((*steps)[i].kind, expected[i].kind) << i;
    EXPECT_DOUBLE_EQ((*steps)[i].x, expected[i].x) << i;
    EXPECT_DOUBLE_EQ((*steps)[i].y, expected[i].y) << i;
  }
}

TEST(FramePath, EveryBandClosesOnItsStart) {
  for (const std::string& path : FrameBandPaths({300, 200, 7, 9, 11, 13})) {
    const auto steps = ReadPath(path);
    ASSERT_TRUE(steps) << path;
    ASSERT_EQ(steps->size(), 5u) << path;
    EXPECT_EQ(steps->front().kind, Kind::Move);
    EXPECT_EQ(steps->back().kind, Kind::Close);
    EXPECT_DOUBLE_EQ(steps->back().x, steps->front().x);
    EXPECT_DOUBLE_EQ(steps->back().y, steps->front().y);
  }
}

TEST(FramePath, BandsWiderThanThePageGiveDoubleSigns) {
  // 30 + 40 > 50: the inner edge runs the other way, written "--20".
  const auto paths = FrameBandPaths({50, 50, 30, 40, 5, 5});
  // The writer puts a minus sign before 50 - 30 - 40 = -20, and the reader must take the pair as
  // +20.
  EXPECT_EQ(paths[0], "M 0 0 l 50 0 l -40 5 l --20 0 Z");
  const auto steps = ReadPath(paths[0]);
  ASSERT_TRUE(steps);
  EXPECT_DOUBLE_EQ((*steps)[3].x, 30);  // 10 + 20
  EXPECT_DOUBLE_EQ((*steps)[3].y, 5);
}

TEST(FramePath, ReaderForms) {
  struct Case {
    const char* text;
    bool valid;
    std::size_t steps;
  };
  // clang-format off
  const Case cases[] = {
      {"M 1 2 L 3 4 Z",        true,  3},
      {"m 1,2 l 3,4 5,6 z",    true,  4},  // pairs repeat the command
      {"M 1 2 3 4",            true,  2},  // a move's further pairs are lines
      {"M 1.5 2.25 l -0.5 0",  true,  2},
      {"",                     true,  0},
      {"l 1 2",                false, 0},  // a line needs a start
      {"Z",                    false, 0},
      {"M 1",                  false, 0},
      {"M 1 x",                false, 0},
      {"C 1 2 3 4 5 6",        false, 0},  // curves are not part of the frame
      {"M 1 2 l 3 4 5",        false, 0},
      {"12 M",                 false, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    const auto steps = ReadPath(c.text);
    EXPECT_EQ(steps.has_value(), c.valid) << c.text;
    if (steps && c.valid) {
      EXPECT_EQ(steps->size(), c.steps) << c.text;
    }
  }
  const auto relative = ReadPath("m 1,2 l 3,4 5,6 z");
  ASSERT_TRUE(relative);
  // Each relative pair starts from the point before it: 1 + 3 + 5 = 9 and 2 + 4 + 6 = 12.
  EXPECT_DOUBLE_EQ((*relative)[2].x, 9);
  EXPECT_DOUBLE_EQ((*relative)[2].y, 12);
}

}  // namespace
}  // namespace quarlin::engine
