/*
 * Turns a grab run's console output and picture files into values and pass-or-fail results that
 * tests can assert on. The text helpers search the captured output. For pictures, IsPatternFrame
 * reads and decodes the file, checks its shape, reads the frame code, then passes the picture to
 * MatchesPattern for the byte comparison. Each stage returns its own failure message, so the first
 * broken stage is the one reported.
 */
#include "grab_checks.h"

#include <cstdlib>

#include "expected_frame.h"
#include "temp_folder.h"
#include "test_pattern.h"

std::vector<uint8_t> ReadBytes(const std::string& path) {
  const std::string bytes = ReadWholeFile(path);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool HasBareCarriageReturn(const std::string& output) {
  for (size_t i = 0; i < output.size(); ++i) {
    // A "\r" as the very last character counts as bare too; testing for the end first keeps i + 1
    // in range.
    if (output[i] == '\r' && (i + 1 == output.size() || output[i + 1] != '\n')) return true;
  }
  return false;
}

int SummaryNumber(const std::string& output, const std::string& label) {
  // The newline and two spaces tie the label to the start of an indented line, and the space after
  // it rejects longer labels that merely begin the same way.
  const size_t at = output.find("\n  " + label + " ");
  if (at == std::string::npos) return -1;
  // The 3 skips the newline and both spaces; atoi then passes over the padding and stops at the
  // first non-digit, so "4 of 4" gives 4.
  return std::atoi(output.c_str() + at + 3 + label.size());
}

::testing::AssertionResult MatchesPattern(const DecodedPicture& picture, int32_t boardBytesPerPixel, uint32_t frame) {
  const std::vector<uint8_t> expected = ExpectedHostFrame(frame, picture.width, picture.height, boardBytesPerPixel);
  // Equal sizes let the loop below index both buffers with one counter.
  if (picture.pixels.size() != expected.size()) {
    return ::testing::AssertionFailure() << picture.pixels.size() << " bytes, frame " << frame << " has "
                                         << expected.size();
  }
  // Four-byte board pixels arrive as three bytes. With width 640 and three bytes, i = 1925 is
  // pixel 641, reported as (1, 1) byte 2.
  const size_t pixelBytes = boardBytesPerPixel >= 3 ? 3 : static_cast<size_t>(boardBytesPerPixel);
  for (size_t i = 0; i < expected.size(); ++i) {
    if (picture.pixels[i] != expected[i]) {
      const size_t pixel = i / pixelBytes;
      const auto width = static_cast<size_t>(picture.width);
      return ::testing::AssertionFailure() << "pixel (" << pixel % width << ", " << pixel / width << ") byte "
                                           << i % pixelBytes << " is " << int{picture.pixels[i]}
                                           << ", the pattern of frame " << frame << " has " << int{expected[i]};
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult IsPatternFrame(const std::string& path, int32_t width, int32_t height,
                                          int32_t boardBytesPerPixel, uint32_t expected) {
  DecodedPicture picture;
  std::string error;
  if (!DecodePicture(ReadBytes(path), &picture, &error)) return ::testing::AssertionFailure() << path << ": " << error;
  const int32_t delivered = boardBytesPerPixel >= 3 ? 3 : boardBytesPerPixel;
  // Must precede PatternReadCode, which receives a bare pointer and these dimensions but no buffer
  // length.
  if (picture.width != width || picture.height != height ||
      picture.pixels.size() != static_cast<size_t>(width) * height * delivered) {
    return ::testing::AssertionFailure() << path << " is " << picture.width << " x " << picture.height << " with "
                                         << picture.pixels.size() << " bytes";
  }
  uint32_t frame = 0;
  if (!PatternReadCode(picture.pixels.data(), width, height, delivered, &frame)) {
    return ::testing::AssertionFailure() << path << " carries no frame code";
  }
  // Compared before the bytes, so a wrong frame is reported by its number and not as a pixel
  // mismatch.
  if (frame != expected) return ::testing::AssertionFailure() << path << " holds frame " << frame;
  ::testing::AssertionResult same = MatchesPattern(picture, boardBytesPerPixel, frame);
  if (!same) return ::testing::AssertionFailure() << path << ": " << same.message();
  return ::testing::AssertionSuccess();
}
