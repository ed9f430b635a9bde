// The pages of a TIFF file as a reader sees them: with libtiff where the build has it (the
// native build: Debian's libtiff-dev, a reader independent of ours), else a small reader of
// the uncompressed little-endian strips vorquill-grab writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TiffPage {
  uint32_t width = 0, height = 0;
  uint16_t bits = 0, samples = 0, photometric = 0, compression = 0;
  std::vector<uint8_t> pixels;  // rows top first, samples as stored (16-bit little-endian)
};

// Every page in order; `error` says what could not be read (empty when all was).
std::vector<TiffPage> ReadPages(const std::string& path, std::string* error);
