/*
 * Turns a view, either fit or a ladder zoom with a whole-pixel origin, into an origin and a scale
 * per axis, and answers every screen question from that mapping. MapView is the common step: pixel
 * lookup, the visible part, zooming and the 1:1 toggle start from its result. A new placed view
 * goes through ClampView before it is returned, so the origin a caller keeps is within bounds for
 * the geometry passed. Nothing is stored here; when the window or panel changes size, the caller
 * has to clamp its view again.
 */
#include "live/view_transform.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace {

constexpr int32_t kLadderSize = static_cast<int32_t>(std::size(kZoomLadder));

double Value(ZoomScale z) { return static_cast<double>(z.num) / z.den; }

// Rounds to the nearest pixel: 100 at 2:3 gives (200 + 1) / 3 = 67. The product is taken in 64
// bits so that a long side times 8 cannot overflow.
int32_t Scaled(int32_t length, ZoomScale z) {
  return static_cast<int32_t>((static_cast<int64_t>(length) * z.num + z.den / 2) / z.den);
}

// Centred when the frame is the smaller, else within [area - size, 0].
int32_t ClampOrigin(int32_t origin, int32_t size, int32_t area) {
  if (size <= area) return (area - size) / 2;
  // A frame of 800 in an area of 500 may sit from -300 to 0, so 40 becomes 0 and -400 becomes
  // -300. The return above also keeps the lower bound below the upper one, as std::clamp requires.
  return std::clamp(origin, area - size, 0);
}

// Compares both terms, not the ratio: 2:4 would not be found as 1:2 and would count as 1:1.
int32_t LadderIndex(ZoomScale z) {
  for (int32_t i = 0; i < kLadderSize; ++i) {
    if (kZoomLadder[i].num == z.num && kZoomLadder[i].den == z.den) return i;
  }
  return 6;  // 1:1
}

// The visible run of frame pixels on one axis and the screen run they cover.
bool VisibleRun(double origin, double scale, int32_t frameLength, int32_t areaLength, int32_t* first, int32_t* count,
                int32_t* screenFirst, int32_t* screenCount) {
  if (scale <= 0 || frameLength <= 0 || areaLength <= 0) return false;
  // Whole frame pixels are taken, even those cut by the edge. Origin -10, scale 3 and area 100
  // give pixels 3 to 37 on screen -1 to 101, so the screen run can overhang the area.
  const int32_t start = std::max(0, static_cast<int32_t>(std::floor(-origin / scale)));
  const int32_t end = std::min(frameLength, static_cast<int32_t>(std::ceil((areaLength - origin) / scale)));
  if (end <= start) return false;
  const auto left = static_cast<int32_t>(std::lround(origin + start * scale));
  const auto right = static_cast<int32_t>(std::lround(origin + end * scale));
  if (right <= left) return false;
  *first = start;
  *count = end - start;
  *screenFirst = left;
  *screenCount = right - left;
  return true;
}

}  // namespace

ViewMapping MapView(const ViewState& view, const ViewGeometry& g) {
  ViewMapping m;
  // The scale stays 0 here, which callers test as "no mapping" before they divide by it.
  if (g.frameWidth <= 0 || g.frameHeight <= 0) return m;
  if (view.fit) {
    const ViewRect fit = FitFrame(g.frameWidth, g.frameHeight, g.areaWidth, g.areaHeight);
    m.originX = fit.left;
    m.originY = fit.top;
    m.scaleX = static_cast<double>(fit.width) / g.frameWidth;
    m.scaleY = static_cast<double>(fit.height) / g.frameHeight;
  } else {
    m.originX = view.originX;
    m.originY = view.originY;
    m.scaleX = m.scaleY = Value(view.zoom);
  }
  return m;
}

bool FramePixelAt(const ViewState& view, const ViewGeometry& g, int32_t x, int32_t y, int32_t* frameX,
                  int32_t* frameY) {
  if (x < 0 || y < 0 || x >= g.areaWidth || y >= g.areaHeight) return false;
  const ViewMapping m = MapView(view, g);
  if (m.scaleX <= 0 || m.scaleY <= 0) return false;
  // The centre decides: at 3:1 from origin 0, x = 2 gives 2.5 / 3, pixel 0, and x = 3 gives pixel
  // 1. A plain cast instead of floor would turn -0.5 into pixel 0 and claim a band as picture.
  const auto fx = static_cast<int32_t>(std::floor((x + 0.5 - m.originX) / m.scaleX));
  const auto fy = static_cast<int32_t>(std::floor((y + 0.5 - m.originY) / m.scaleY));
  if (fx < 0 || fy < 0 || fx >= g.frameWidth || fy >= g.frameHeight) return false;
  *frameX = fx;
  *frameY = fy;
  return true;
}

bool VisiblePart(const ViewState& view, const ViewGeometry& g, ViewBlit* blit) {
  const ViewMapping m = MapView(view, g);
  // When only the second axis fails, the first has already been written, so `blit` counts only on
  // true.
  return VisibleRun(m.originX, m.scaleX, g.frameWidth, g.areaWidth, &blit->source.left, &blit->source.width,
                    &blit->dest.left, &blit->dest.width) &&
         VisibleRun(m.originY, m.scaleY, g.frameHeight, g.areaHeight, &blit->source.top, &blit->source.height,
                    &blit->dest.top, &blit->dest.height);
}

ViewState ClampView(ViewState view, const ViewGeometry& g) {
  if (view.fit) return view;
  view.originX = ClampOrigin(view.originX, Scaled(g.frameWidth, view.zoom), g.areaWidth);
  view.originY = ClampOrigin(view.originY, Scaled(g.frameHeight, view.zoom), g.areaHeight);
  return view;
}

ViewState ZoomAbout(const ViewState& view, const ViewGeometry& g, int32_t steps, int32_t x, int32_t y) {
  const ViewMapping before = MapView(view, g);
  if (steps == 0 || before.scaleX <= 0) return view;
  const double fitScale = MapView(ViewState{}, g).scaleX;
  int32_t index;
  if (view.fit) {
    if (steps < 0) return view;
    // The first step in from fit lands on the first zoom above it.
    index = 0;
    while (index < kLadderSize && Value(kZoomLadder[index]) <= fitScale + 1e-9) ++index;
    if (index == kLadderSize) return view;  // fit already shows more than 8:1
    // The loop has already made the first step. With fit at 0.4 it stops at 1:2, so one step gives
    // 1:2 and two give 2:3.
    index += steps - 1;
  } else {
    index = LadderIndex(view.zoom) + steps;
    if (steps < 0) {
      // Z can show 1:1 below a small frame's fit: nothing further out from there.
      if (Value(view.zoom) <= fitScale + 1e-9) return view;
      // Out across fit, or past the ladder's end, lands on fit.
      if (index < 0 || Value(kZoomLadder[index]) <= fitScale + 1e-9) return ViewState{};
    }
  }
  // Only steps inward can pass the end here; a negative index has returned above.
  index = std::min(index, kLadderSize - 1);
  ViewState next;
  next.fit = false;
  next.zoom = kZoomLadder[index];
  const double scale = Value(next.zoom);
  // The frame point under (x + 0.5, y + 0.5) before stays there.
  const double frameX = (x + 0.5 - before.originX) / before.scaleX;
  const double frameY = (y + 0.5 - before.originY) / before.scaleY;
  // From 1:1 at origin 0 to 3:1 about x = 99: the frame point is 99.5, so the origin becomes 99.5
  // - 298.5 = -199. ClampView may still move it at the frame's edges.
  next.originX = static_cast<int32_t>(std::lround(x + 0.5 - frameX * scale));
  next.originY = static_cast<int32_t>(std::lround(y + 0.5 - frameY * scale));
  return ClampView(next, g);
}

ViewState ToggleOneToOne(const ViewState& view, const ViewGeometry& g) {
  if (!view.fit) return ViewState{};
  const ViewMapping before = MapView(view, g);
  if (before.scaleX <= 0) return view;
  ViewState next;
  next.fit = false;
  const double centreX = g.areaWidth / 2.0;
  const double centreY = g.areaHeight / 2.0;
  // The zoom is the default 1:1, so no factor appears. A 1600 wide frame fitted into 800 has scale
  // 0.5, and the origin becomes 400 - 400 / 0.5 = -400.
  next.originX = static_cast<int32_t>(std::lround(centreX - (centreX - before.originX) / before.scaleX));
  next.originY = static_cast<int32_t>(std::lround(centreY - (centreY - before.originY) / before.scaleY));
  return ClampView(next, g);
}

ViewState PanBy(const ViewState& view, const ViewGeometry& g, int32_t dx, int32_t dy) {
  if (view.fit) return view;
  ViewState next = view;
  next.originX += dx;
  next.originY += dy;
  return ClampView(next, g);
}

const char* ViewName(const ViewState& view, char (&text)[16]) {
  if (view.fit) {
    std::snprintf(text, sizeof text, "fit");
  } else {
    std::snprintf(text, sizeof text, "%d:%d", static_cast<int>(view.zoom.num), static_cast<int>(view.zoom.den));
  }
  return text;
}

LiveAreas SplitLiveArea(int32_t width, int32_t height, bool histogram) {
  LiveAreas areas;
  width = std::max(width, 0);
  height = std::max(height, 0);
  // A height of 600 gives a panel of 100, and 150 gives 75. At a height of 1 the panel is 0 and
  // its rectangle stays empty.
  const int32_t panel = histogram ? std::min(kHistogramPanelHeight, height / 2) : 0;
  areas.picture = ViewRect{0, 0, width, height - panel};
  if (panel > 0) areas.histogram = ViewRect{0, height - panel, width, panel};
  return areas;
}
