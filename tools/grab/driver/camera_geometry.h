// What a camera file says of its frames, where it says it in lines this program can read:
// "Key=Value" lines, ";" starting a comment, keys in any case, with the keys Width, Height and
// BytesPerPixel (the simulated board's camera files are written so). A board's own camera files
// may describe their frames otherwise; then nothing is stated and nothing can be compared.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct StatedGeometry {
  int32_t width = 0;          // 0: not stated
  int32_t height = 0;
  int32_t bytesPerPixel = 0;
  bool Any() const { return width > 0 || height > 0 || bytesPerPixel > 0; }
};

// The geometry `text` states: nothing when a line is not "Key=Value" (after its comment is cut),
// and a key whose value is not a whole number above 0 states nothing either.
StatedGeometry ReadStatedGeometry(std::string_view text);

// The stated values in words: "1004 x 1004 pixels, 3 bytes per pixel"; a value not stated is
// left out ("3 bytes per pixel").
std::string DescribeStated(const StatedGeometry& stated);

// Empty when the frame the driver reports (width, height, bit depth) agrees with every stated
// value; otherwise the values that differ, in words: "800 x 600 pixels stated, 640 x 480 reported".
std::string GeometryDifference(const StatedGeometry& stated, int32_t width, int32_t height, int32_t bitDepth);
