/*
 * Decodes the pages of a TIFF file into sizes, format tags and raw pixel bytes, with one of two
 * ReadPages bodies chosen at build time. With VQ_HAVE_LIBTIFF, libtiff walks the directories and
 * decodes line by line; otherwise the file is loaded whole and its chain of directories is
 * followed by offset. Both return the pages read so far when something fails, and neither clears
 * `error`, so the caller has to pass it in empty.
 */
#include "tiff_read.h"

#include <fstream>

#ifdef VQ_HAVE_LIBTIFF
#include <tiffio.h>
#endif

#ifdef VQ_HAVE_LIBTIFF
std::vector<TiffPage> ReadPages(const std::string& path, std::string* error) {
  std::vector<TiffPage> pages;
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (tiff == nullptr) {
    *error = "libtiff cannot open " + path;
    return pages;
  }
  // TIFFOpen has already loaded the first directory, so the loop reads a page before it moves on.
  do {
    TiffPage page;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &page.height);
    // The Defaulted calls fill in the standard's default when a file omits the tag.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &page.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &page.samples);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &page.photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &page.compression);
    const tmsize_t line = TIFFScanlineSize(tiff);
    page.pixels.resize(static_cast<size_t>(line) * page.height);
    for (uint32_t y = 0; y < page.height; ++y) {
      if (TIFFReadScanline(tiff, page.pixels.data() + static_cast<size_t>(line) * y, y, 0) < 0) {
        *error = "libtiff cannot read a line of " + path;
      }
    }
    pages.push_back(std::move(page));
  } while (TIFFReadDirectory(tiff));
  TIFFClose(tiff);
  return pages;
}
#else
namespace {

uint32_t Get(const std::vector<uint8_t>& b, size_t at, int size) {
  uint32_t value = 0;
  // Goes from the last byte to the first, so the lowest address ends up lowest: 2A 00 gives 42.
  for (int i = size - 1; i >= 0; --i) value = value << 8 | b[at + static_cast<size_t>(i)];
  return value;
}

}  // namespace

std::vector<TiffPage> ReadPages(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<TiffPage> pages;
  if (b.size() < 8 || b[0] != 'I' || b[1] != 'I' || Get(b, 2, 2) != 42) {
    *error = path + " is no little-endian TIFF";
    return pages;
  }
  // The header's bytes 4 to 7 hold the first directory's offset; an offset of 0 ends the chain.
  for (size_t ifd = Get(b, 4, 4); ifd != 0;) {
    if (ifd + 2 > b.size()) {
      *error = "a page past the end of " + path;
      break;
    }
    TiffPage page;
    uint32_t offset = 0, count = 0;
    const size_t entries = Get(b, ifd, 2);
    for (size_t e = 0; e < entries; ++e) {
      const size_t at = ifd + 2 + 12 * e;
      const uint32_t tag = Get(b, at, 2), type = Get(b, at + 2, 2), n = Get(b, at + 4, 4);
      // A single 16-bit value (type 3) fills only the first two bytes of the 4-byte field, so just
      // those are read.
      const uint32_t value = type == 3 && n == 1 ? Get(b, at + 8, 2) : Get(b, at + 8, 4);
      switch (tag) {
        case 256: page.width = value; break;
        case 257: page.height = value; break;
        // Three 16-bit values need 6 bytes and do not fit the field, which then holds their
        // offset; the first one stands for all samples.
        case 258: page.bits = static_cast<uint16_t>(n == 1 ? value : Get(b, value, 2)); break;
        case 259: page.compression = static_cast<uint16_t>(value); break;
        case 262: page.photometric = static_cast<uint16_t>(value); break;
        case 273: offset = value; break;
        case 277: page.samples = static_cast<uint16_t>(value); break;
        case 279: count = value; break;
        default: break;
      }
    }
    if (static_cast<size_t>(offset) + count > b.size()) {
      *error = "pixels past the end of " + path;
      break;
    }
    page.pixels.assign(b.begin() + offset, b.begin() + offset + count);
    pages.push_back(std::move(page));
    // The next offset follows the 2-byte entry count and the 12-byte entries: 10 entries at 8 put
    // it at 8 + 2 + 120 = 130.
    ifd = Get(b, ifd + 2 + 12 * entries, 4);
  }
  return pages;
}
#endif

