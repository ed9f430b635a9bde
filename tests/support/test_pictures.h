// Pictures the tests make, write to files, and expect back from the board: the expectation is
// the board's conversion rule written out pixel by pixel, apart from the board's own code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TestPicture {
  std::string name;  // file name; its extension picks the format
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 1;  // 1 grey, 3 R G B, 4 R G B A
  int32_t bits = 8;      // 8 or 16
  std::vector<uint16_t> samples;  // channels per pixel, rows top first
};

// Samples that differ from pixel to pixel, channel to channel and picture to picture (16-bit
// ones in their low byte too): a pseudo-random sequence started from `seed`.
TestPicture MakeTestPicture(const std::string& name, int32_t width, int32_t height, int32_t channels, int32_t bits,
                            int32_t seed);

// The file's bytes in the format its extension says: .png (8-bit grey, RGB, RGBA; 16-bit
// grey), .bmp (8-bit grey or RGB), .pgm (8 or 16 bits), .ppm (8 or 16 bits). False when it
// cannot.
bool EncodeTestPicture(const TestPicture& picture, std::string* file);
// The same, written to `path` (test_picture_file.cpp).
bool WriteTestPicture(const TestPicture& picture, const std::string& path);

// The frame a board of width x height x bytesPerPixel stores for the picture: centred,
// cropped or padded with black, in its pixel layout (grey, 16-bit grey little-endian,
// B G R, B G R X).
std::vector<uint8_t> ExpectedBoardFrame(const TestPicture& picture, int32_t width, int32_t height,
                                        int32_t bytesPerPixel);

// What the driver hands a host for a board frame: grey frames unchanged, colour ones as R G B.
std::vector<uint8_t> DeliveredFrame(const std::vector<uint8_t>& board, int32_t width, int32_t height,
                                    int32_t bytesPerPixel);
