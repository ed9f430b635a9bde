// Uncompressed baseline TIFF, little-endian: one page per frame, 8- or 16-bit grey (16-bit
// samples little-endian, as the driver delivers them) or 8-bit RGB. Each page is its directory
// followed by its pixels, so every page of a frame size has the same length and a stack is
// written front to back, only the previous page's link to the next one rewritten.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pictures/image_writer.h"

// The file header: byte order, 42, and the first page at offset 8.
inline constexpr size_t kTiffHeaderBytes = 8;
// The largest offset a TIFF can hold: a stack ends at or before it.
inline constexpr uint64_t kTiffLimitBytes = 0xFFFFFFFFull;

std::vector<uint8_t> TiffHeader();

// Bytes of one page of `layout`'s frames: directory, values and pixels (even).
size_t TiffPageBytes(const FrameImage& layout);

// Where, from the page's start, the page's link to the next page is (4 bytes, little-endian).
size_t TiffNextLinkOffset();

// The directory and values of a page placed at `pageOffset` of the file, with no next page;
// its pixels (FrameImageBytes, then a pad byte when odd) follow right after.
std::vector<uint8_t> TiffPageDirectory(const FrameImage& layout, uint32_t pageOffset);

// A whole one-page file of `image`.
void EncodeTiff(const FrameImage& image, std::vector<uint8_t>* bytes);
