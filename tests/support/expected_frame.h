// What a host receives from ReadFrame for a frame of the simulated board's pattern.
#pragma once

#include <cstdint>
#include <vector>

// Frame `frame` of the board's pattern as ReadFrame delivers it: grey frames (1 or 2 bytes per
// pixel) as the board stores them, colour frames as three bytes per pixel with the first and
// third of the stored bytes exchanged (R, G, B).
std::vector<uint8_t> ExpectedHostFrame(uint32_t frame, int32_t width, int32_t height,
                                       int32_t bytesPerPixel);
