// Our own reading of a picture file's header, before the image library sees the file: the
// library's PNM number reader overflows on long numbers, and it asks for memory by what a
// header claims (a PNG chunk's length, a picture's size) before it knows the file holds it.
// Plain C++.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct PictureHeader {
  int32_t width = 0;
  int32_t height = 0;
  int64_t decodedBytes = 0;  // what the library decodes it to, at most
};

// Reads a PNG, BMP or binary PGM/PPM header and checks the file against it: its numbers in
// range, sides of at most `maxSide`, at most `maxBytes` decoded, and a file that can hold its
// pixels (every PNG chunk whole up to IEND, with compressed data deflate could expand to the
// pixels; a BMP's or PNM's rows all there). False with a reason otherwise; an empty or cut
// file is refused here.
bool ReadPictureHeader(const uint8_t* data, size_t size, int32_t maxSide, int64_t maxBytes, PictureHeader* header,
                       std::string* reason);
