// Checks on what vorquill-grab printed and wrote, shared by its end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decoded_picture.h"

std::vector<uint8_t> ReadBytes(const std::string& path);
bool Contains(const std::string& text, const std::string& part);

// Windows text mode turns every "\n" into "\r\n"; any other "\r" is a status line that must
// not reach a pipe.
bool HasBareCarriageReturn(const std::string& output);

// The number after a summary label ("  time-outs         3"); -1 when the line is missing.
int SummaryNumber(const std::string& output, const std::string& label);

// The picture in the layout ReadFrame delivers: grey samples (16-bit little-endian) or R, G, B.
// Every byte must equal the board's pattern for frame `frame`; reports the first that does not.
::testing::AssertionResult MatchesPattern(const DecodedPicture& picture, int32_t boardBytesPerPixel, uint32_t frame);

// The file at `path` decoded, its frame code read back from its last line, and every byte
// checked against the board's pattern of that frame, which must be frame `expected`.
::testing::AssertionResult IsPatternFrame(const std::string& path, int32_t width, int32_t height,
                                          int32_t boardBytesPerPixel, uint32_t expected);
