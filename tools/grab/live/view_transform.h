// Where the live window puts the frame: fit to the picture area, or at a zoom from the ladder
// below (1:1 one frame pixel to one screen pixel) placed by panning and by zooming about the
// cursor; which frame pixel a screen pixel shows; and how the client area is shared between
// the picture and the histogram panel. Screen coordinates are the picture area's own.
#pragma once

#include <cstdint>

#include "live/display_pixels.h"

struct ZoomScale {
  int32_t num = 1;  // screen pixels per `den` frame pixels
  int32_t den = 1;
};

// The zooms the wheel steps through; fit is below or among them, 8:1 the largest.
inline constexpr ZoomScale kZoomLadder[] = {{1, 8}, {1, 6}, {1, 4}, {1, 3}, {1, 2}, {2, 3}, {1, 1},
                                            {3, 2}, {2, 1}, {3, 1}, {4, 1}, {6, 1}, {8, 1}};

struct ViewState {
  bool fit = true;
  ZoomScale zoom;       // when not fit
  int32_t originX = 0;  // when not fit: where the frame's top-left corner is on screen
  int32_t originY = 0;
};

// The frame and the picture area it is shown in.
struct ViewGeometry {
  int32_t frameWidth = 0;
  int32_t frameHeight = 0;
  int32_t areaWidth = 0;
  int32_t areaHeight = 0;
};

// screen = origin + frame * scale, per axis.
struct ViewMapping {
  double originX = 0;
  double originY = 0;
  double scaleX = 0;
  double scaleY = 0;
};
ViewMapping MapView(const ViewState& view, const ViewGeometry& geometry);

// The frame pixel whose area holds the centre of screen pixel (x, y); false on the bands
// around the picture and outside the area.
bool FramePixelAt(const ViewState& view, const ViewGeometry& geometry, int32_t x, int32_t y, int32_t* frameX,
                  int32_t* frameY);

// What to copy where: the frame's visible pixels (`source`, in frame pixels) and the screen
// rectangle they cover (`dest`). False when nothing of the frame is visible.
struct ViewBlit {
  ViewRect source;
  ViewRect dest;
};
bool VisiblePart(const ViewState& view, const ViewGeometry& geometry, ViewBlit* blit);

// A frame smaller than the area on an axis is centred on it; a larger one covers the area
// (no band where frame could be).
ViewState ClampView(ViewState view, const ViewGeometry& geometry);

// `steps` ladder steps in (positive) or out (negative) about screen point (x, y): the frame
// point under it stays under it. In from fit starts at the first zoom above it and stops at
// 8:1; out across fit or past 1:8 gives fit, and from fit or a zoom below it changes nothing.
ViewState ZoomAbout(const ViewState& view, const ViewGeometry& geometry, int32_t steps, int32_t x, int32_t y);

// Fit becomes 1:1 about the area's centre; any zoom becomes fit.
ViewState ToggleOneToOne(const ViewState& view, const ViewGeometry& geometry);

// Moved by (dx, dy) screen pixels, kept in bounds. Fit does not move.
ViewState PanBy(const ViewState& view, const ViewGeometry& geometry, int32_t dx, int32_t dy);

// "fit", "1:1", "3:2", "1:4".
const char* ViewName(const ViewState& view, char (&text)[16]);

inline constexpr int32_t kHistogramPanelHeight = 100;

// The client area above the status bar, `width` x `height`: the picture on top, the histogram
// panel (when shown) the full width under it, kHistogramPanelHeight high or half the area when
// that is less.
struct LiveAreas {
  ViewRect picture;
  ViewRect histogram;  // empty when not shown
};
LiveAreas SplitLiveArea(int32_t width, int32_t height, bool histogram);
