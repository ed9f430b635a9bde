// Where the live window puts the frame, as tables of small frames in small areas: the frame
// pixel under a screen pixel (fit, 1:1 and zoomed, with bands), what is copied where, panning
// and clamping, zooming about the cursor and the client area's split.
#include "live/view_transform.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Checks the arithmetic between frame pixels and screen pixels on numbers small enough to work out
// by hand. A ViewState is either fit, where scale and position follow from the geometry, or a zoom
// of num screen pixels to den frame pixels with the frame's top left corner at the origin. A
// ViewGeometry gives the frame's size, then the area's. The move functions return a new view,
// which FramePixelAt and VisiblePart can then read. Zoomed builds the second kind of view,
// unclamped, so a case can also start from a position out of bounds.
ViewState Zoomed(int32_t num, int32_t den, int32_t originX, int32_t originY) {
  ViewState view;
  view.fit = false;
  view.zoom = ZoomScale{num, den};
  view.originX = originX;
  view.originY = originY;
  return view;
}

// The height decides the fit, since 8 / 3 is less than 16 / 4. The width is then 4 * 8 / 3 =
// 10.67, rounded to 11, and the left band is (16 - 11) / 2 = 2. Rounding the sides separately
// makes the two scales differ slightly.
constexpr ViewGeometry kSmall{4, 3, 16, 8};  // fit: 11 x 8 at (2, 0), 2.75 and 2.67 a pixel
constexpr ViewGeometry kLarge{8, 6, 16, 8};  // at 4:1, 32 x 24: larger than the area

struct PixelCase {
  const char* name;
  ViewState view;
  ViewGeometry geometry;
  int32_t x, y;
  bool inFrame;
  int32_t frameX, frameY;
};

void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }

class FramePixelAtTest : public ::testing::TestWithParam<PixelCase> {};

TEST_P(FramePixelAtTest, FindsThePixelShownThere) {
  const PixelCase& c = GetParam();
  // Start values that no case expects, so a result that was never written shows up as a failure.
  int32_t x = -7, y = -7;
  ASSERT_EQ(FramePixelAt(c.view, c.geometry, c.x, c.y, &x, &y), c.inFrame);
  // Outside the frame the coordinates are not compared; the zeros in those cases only fill the
  // table.
  if (!c.inFrame) return;
  EXPECT_EQ(x, c.frameX);
  EXPECT_EQ(y, c.frameY);
}

// The lookup goes by the centre of the screen pixel. In ShrunkHalf, screen x 3 with origin 1 is
// 2.5 pixels into the picture, times 2 is frame x 5; its left edge would give 4. In FitLastPixel,
// 10.5 * 4 / 11 = 3.8 gives column 3. OutsideTheArea lies over the zoomed frame, which reaches to
// x 28, but past the area's 16 columns, so it counts as no pixel.
INSTANTIATE_TEST_SUITE_P(
    Views, FramePixelAtTest,
    ::testing::Values(PixelCase{"FitFirstPixel", ViewState{}, kSmall, 2, 0, true, 0, 0},
                      PixelCase{"FitLastPixel", ViewState{}, kSmall, 12, 7, true, 3, 2},
                      PixelCase{"FitLeftBand", ViewState{}, kSmall, 1, 4, false, 0, 0},
                      PixelCase{"FitRightBand", ViewState{}, kSmall, 13, 0, false, 0, 0},
                      // 1:1 centred: the frame at (6, 2), bands all round.
                      PixelCase{"OneToOneFirstPixel", Zoomed(1, 1, 6, 2), kSmall, 6, 2, true, 0, 0},
                      PixelCase{"OneToOneLastPixel", Zoomed(1, 1, 6, 2), kSmall, 9, 4, true, 3, 2},
                      PixelCase{"OneToOneBandLeft", Zoomed(1, 1, 6, 2), kSmall, 5, 2, false, 0, 0},
                      PixelCase{"OneToOneBandBelow", Zoomed(1, 1, 6, 2), kSmall, 6, 5, false, 0, 0},
                      // 4:1 panned to (-4, -2): screen (0, 0) is in frame pixel (1, 0).
                      PixelCase{"ZoomedTopLeft", Zoomed(4, 1, -4, -2), kLarge, 0, 0, true, 1, 0},
                      PixelCase{"ZoomedBottomRight", Zoomed(4, 1, -4, -2), kLarge, 15, 7, true, 4, 2},
                      PixelCase{"ZoomedPixelEdge", Zoomed(4, 1, -4, -2), kLarge, 3, 1, true, 1, 0},
                      PixelCase{"ZoomedNextPixel", Zoomed(4, 1, -4, -2), kLarge, 4, 2, true, 2, 1},
                      PixelCase{"ShrunkHalf", Zoomed(1, 2, 1, 2), ViewGeometry{10, 6, 8, 8}, 3, 4, true, 5, 5},
                      PixelCase{"OutsideTheArea", Zoomed(4, 1, -4, -2), kLarge, 16, 0, false, 0, 0}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return std::string(info.param.name); });

// The source is in frame pixels and the destination in screen pixels of the area.
struct BlitCase {
  const char* name;
  ViewState view;
  ViewGeometry geometry;
  bool visible;
  ViewRect source, dest;
};

void PrintTo(const BlitCase& c, std::ostream* os) { *os << c.name; }

class VisiblePartTest : public ::testing::TestWithParam<BlitCase> {};

TEST_P(VisiblePartTest, CopiesOnlyWhatShows) {
  const BlitCase& c = GetParam();
  ViewBlit blit;
  ASSERT_EQ(VisiblePart(c.view, c.geometry, &blit), c.visible);
  if (!c.visible) return;
  // Compares each rectangle as one text, so a failure shows its position and size together.
  const auto text = [](const ViewRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
  };
  EXPECT_EQ(text(blit.source), text(c.source));
  EXPECT_EQ(text(blit.dest), text(c.dest));
}

// The source is made of whole frame pixels, so the destination may reach past the area and the
// scale stays exact. In ZoomedPart row 0 starts at y -2, and three rows of 4 end at y 10, below
// the area's 8; cutting the destination to the area would need parts of a frame pixel.
INSTANTIATE_TEST_SUITE_P(
    Views, VisiblePartTest,
    ::testing::Values(BlitCase{"Fit", ViewState{}, kSmall, true, {0, 0, 4, 3}, {2, 0, 11, 8}},
                      BlitCase{"OneToOneCentred", Zoomed(1, 1, 6, 2), kSmall, true, {0, 0, 4, 3}, {6, 2, 4, 3}},
                      // Columns 1 to 4 and rows 0 to 2 show; row 0 is half above the area.
                      BlitCase{"ZoomedPart", Zoomed(4, 1, -4, -2), kLarge, true, {1, 0, 4, 3}, {0, -2, 16, 12}},
                      BlitCase{"ShrunkHalf", Zoomed(1, 2, 1, 2), ViewGeometry{10, 6, 8, 8}, true, {0, 0, 10, 6},
                               {1, 2, 5, 3}},
                      BlitCase{"PannedAway", Zoomed(1, 1, 100, 0), kSmall, false, {}, {}}),
    [](const ::testing::TestParamInfo<BlitCase>& info) { return std::string(info.param.name); });

// The move is a plain function pointer, so the lambdas in the table may capture nothing. It runs
// inside the test, not while the table is built.
struct MoveCase {
  const char* name;
  ViewState (*move)();
  ViewState expected;
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class ViewMoveTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(ViewMoveTest, EndsWhereExpected) {
  const MoveCase& c = GetParam();
  const ViewState got = c.move();
  EXPECT_EQ(got.fit, c.expected.fit);
  // At fit the zoom and origin are not compared, as the geometry alone decides what shows.
  if (got.fit || c.expected.fit) return;
  // Wheel steps go up and down a fixed ladder of ratios that ends at 8:1: from fit at 1:2, one
  // step gives 2:3 and three give 3:2. A step down that reaches the fit scale turns into fit
  // itself, so the view follows the area again.
  EXPECT_EQ(got.zoom.num, c.expected.zoom.num);
  EXPECT_EQ(got.zoom.den, c.expected.zoom.den);
  // The origin is rounded to whole screen pixels. In WheelInFromFit the centre of screen pixel 10
  // is 10.5, over frame position 21; at 2:3 that lies 14 pixels into the picture, so the origin is
  // 10.5 - 14 = -3.5, rounded to -4.
  EXPECT_EQ(got.originX, c.expected.originX);
  EXPECT_EQ(got.originY, c.expected.originY);
}

// 100 x 100 in 50 x 50: fit is 1:2 at (0, 0).
constexpr ViewGeometry kBig{100, 100, 50, 50};

// Clamping works on each axis alone. A side smaller than the area is centred: 4 in 16 gives 6. A
// larger one keeps its origin between area minus frame and 0, so that no band opens: 32 in 16
// allows -16 to 0. Panning is clamped too: in PanWithinBounds y would go to -25 - 40 = -65 and
// stops at 50 - 100 = -50.
INSTANTIATE_TEST_SUITE_P(
    Moves, ViewMoveTest,
    ::testing::Values(
        MoveCase{"ClampCentresASmallFrame", [] { return ClampView(Zoomed(1, 1, 100, -50), kSmall); }, Zoomed(1, 1, 6, 2)},
        MoveCase{"ClampKeepsALargeFrameOverTheArea", [] { return ClampView(Zoomed(4, 1, 5, 5), kLarge); },
                 Zoomed(4, 1, 0, 0)},
        MoveCase{"ClampAtTheFarEdge", [] { return ClampView(Zoomed(4, 1, -100, -100), kLarge); },
                 Zoomed(4, 1, -16, -16)},
        // 20 x 4 in 16 x 8: wider than the area, lower than it.
        MoveCase{"ClampPerAxis", [] { return ClampView(Zoomed(2, 1, -9, 0), ViewGeometry{10, 2, 16, 8}); },
                 Zoomed(2, 1, -4, 2)},
        // From fit (1:2) the first step is 2:3; frame x 21 stays under screen x 10.
        MoveCase{"WheelInFromFit", [] { return ZoomAbout(ViewState{}, kBig, 1, 10, 10); }, Zoomed(2, 3, -4, -4)},
        MoveCase{"ThreeStepsInFromFit", [] { return ZoomAbout(ViewState{}, kBig, 3, 25, 25); }, Zoomed(3, 2, -51, -51)},
        MoveCase{"WheelOutToFit", [] { return ZoomAbout(Zoomed(2, 3, -4, -4), kBig, -1, 10, 10); }, ViewState{}},
        MoveCase{"WheelOutFromFitStaysFit", [] { return ZoomAbout(ViewState{}, kBig, -1, 10, 10); }, ViewState{}},
        MoveCase{"WheelInStopsAtEight", [] { return ZoomAbout(Zoomed(6, 1, -100, -100), kBig, 5, 0, 0); },
                 Zoomed(8, 1, -134, -134)},
        // 4 x 3 in 16 x 8 fits at 2.75: from 1:1 below it the wheel goes up the ladder, and
        // not further out.
        MoveCase{"WheelInFromBelowFit", [] { return ZoomAbout(Zoomed(1, 1, 6, 2), kSmall, 1, 8, 4); },
                 Zoomed(3, 2, 5, 1)},
        MoveCase{"WheelOutFromBelowFitStays", [] { return ZoomAbout(Zoomed(1, 1, 6, 2), kSmall, -1, 8, 4); },
                 Zoomed(1, 1, 6, 2)},
        // 8000 x 8000 in 500 x 500 fits at 1:16, below the ladder.
        MoveCase{"WheelOutPastTheLadderGivesFit",
                 [] { return ZoomAbout(Zoomed(1, 8, 0, 0), ViewGeometry{8000, 8000, 500, 500}, -1, 8, 4); }, ViewState{}},
        // 2 x 2 in 40 x 40 fits at 20:1, past the ladder's end.
        MoveCase{"FitAboveEightStaysFit", [] { return ZoomAbout(ViewState{}, ViewGeometry{2, 2, 40, 40}, 1, 5, 5); },
                 ViewState{}},
        // The frame's centre (50, 50) stays at the area's centre (25, 25).
        MoveCase{"OneToOneFromFit", [] { return ToggleOneToOne(ViewState{}, kBig); }, Zoomed(1, 1, -25, -25)},
        MoveCase{"FitFromAnyZoom", [] { return ToggleOneToOne(Zoomed(3, 1, -40, -7), kBig); }, ViewState{}},
        MoveCase{"PanWithinBounds", [] { return PanBy(Zoomed(1, 1, -25, -25), kBig, 10, -40); }, Zoomed(1, 1, -15, -50)},
        MoveCase{"PanDoesNothingAtFit", [] { return PanBy(ViewState{}, kBig, 10, 10); }, ViewState{}}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

TEST(ZoomAbout, KeepsThePixelUnderTheCursor) {
  const ViewGeometry geometry{1000, 800, 400, 300};
  // Starts well inside the frame, so clamping moves none of the zoomed views. The nearest to a
  // limit would still have hundreds of pixels to spare; close to an edge the clamp could rightly
  // shift the pixel away from the cursor.
  const ViewState start = Zoomed(1, 1, -300, -250);
  for (int32_t steps : {2, 4}) {  // to 2:1 and 4:1
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{123, 45}, std::pair{399, 299}, std::pair{200, 150}}) {
      int32_t beforeX, beforeY, afterX, afterY;
      ASSERT_TRUE(FramePixelAt(start, geometry, x, y, &beforeX, &beforeY));
      const ViewState zoomed = ZoomAbout(start, geometry, steps, x, y);
      ASSERT_TRUE(FramePixelAt(zoomed, geometry, x, y, &afterX, &afterY));
      EXPECT_EQ(afterX, beforeX) << steps << " steps at " << x << "," << y;
      EXPECT_EQ(afterY, beforeY) << steps << " steps at " << x << "," << y;
    }
  }
}

TEST(ViewName, SaysFitOrTheZoom) {
  // One buffer serves all the calls, so each name is compared before the next call can overwrite
  // it.
  char text[16];
  EXPECT_STREQ(ViewName(ViewState{}, text), "fit");
  EXPECT_STREQ(ViewName(Zoomed(1, 1, 0, 0), text), "1:1");
  EXPECT_STREQ(ViewName(Zoomed(3, 2, 0, 0), text), "3:2");
  EXPECT_STREQ(ViewName(Zoomed(1, 4, 0, 0), text), "1:4");
}

struct SplitCase {
  const char* name;
  int32_t width, height;
  bool histogram;
  ViewRect picture, panel;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitLiveAreaTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLiveAreaTest, PanelUnderThePicture) {
  const SplitCase& c = GetParam();
  const LiveAreas areas = SplitLiveArea(c.width, c.height, c.histogram);
  // Both areas are checked against their expected rectangles, so a row lost or counted twice
  // between them shows up.
  for (const auto& [got, expected] : {std::pair{areas.picture, c.picture}, std::pair{areas.histogram, c.panel}}) {
    EXPECT_EQ(got.left, expected.left);
    EXPECT_EQ(got.top, expected.top);
    EXPECT_EQ(got.width, expected.width);
    EXPECT_EQ(got.height, expected.height);
  }
}

// The panel takes its full height only while that is at most half the area. Of 101 rows it gets
// 101 / 2 = 50 and the picture keeps the odd one, 51. A negative height gives an empty picture and
// panel, never a negative size.
INSTANTIATE_TEST_SUITE_P(
    Areas, SplitLiveAreaTest,
    ::testing::Values(SplitCase{"Shown", 320, 340, true, {0, 0, 320, 240}, {0, 240, 320, kHistogramPanelHeight}},
                      SplitCase{"HalfOfALowArea", 320, 101, true, {0, 0, 320, 51}, {0, 51, 320, 50}},
                      SplitCase{"Hidden", 320, 340, false, {0, 0, 320, 340}, {}},
                      SplitCase{"NoRoom", 320, -5, true, {0, 0, 320, 0}, {}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

}  // namespace
