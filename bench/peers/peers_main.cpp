// vorquill-peers: the frame read's colour path beside libyuv's conversions of the same pixels
// (RGB24ToRAW for three bytes per pixel, ARGBToRAW for four), each as a ratio to memcpy of the
// same output bytes in the same run, into a std::vector and into a page-aligned block.
#include <libyuv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "acquisition/pixel_kernels.h"
#include "bench_timing.h"

namespace {

constexpr size_t kPage = 4096;

struct PeerFormat {
  int width;
  int height;
  int bytesPerPixel;
};

constexpr PeerFormat kFormats[] = {{640, 480, 3},   {2048, 1088, 3}, {4096, 3000, 3},
                                   {640, 480, 4},   {2048, 1088, 4}, {4096, 3000, 4}};

// A page-aligned block, as the driver's frame buffers and a VirtualAlloc host buffer are.
struct PageBlock {
  explicit PageBlock(size_t bytes)
      : data(static_cast<uint8_t*>(std::aligned_alloc(kPage, (bytes + kPage - 1) / kPage * kPage))) {}
  ~PageBlock() { std::free(data); }
  PageBlock(const PageBlock&) = delete;
  PageBlock& operator=(const PageBlock&) = delete;
  uint8_t* data;
};

void Convert(const PeerFormat& f, const uint8_t* src, uint8_t* dst) {
  if (f.bytesPerPixel == 3) {
    libyuv::RGB24ToRAW(src, 3 * f.width, dst, 3 * f.width, f.width, f.height);
  } else {
    libyuv::ARGBToRAW(src, 4 * f.width, dst, 3 * f.width, f.width, f.height);
  }
}

struct Ratios {
  double ours;
  double peer;
};

Ratios Measure(const PeerFormat& f, const char* layout) {
  const size_t pixels = static_cast<size_t>(f.width) * f.height;
  const size_t bpp = static_cast<size_t>(f.bytesPerPixel);
  const size_t outBytes = 3 * pixels;
  const PageBlock source(bpp * pixels);
  for (size_t i = 0; i < bpp * pixels; ++i) source.data[i] = static_cast<uint8_t>(i * 7 + (i >> 12));
  const bool page = std::strcmp(layout, "page") == 0;
  std::vector<uint8_t> vector(page ? 0 : outBytes);
  const PageBlock block(page ? outBytes : 0);
  uint8_t* const dst = page ? block.data : vector.data();
  const uint8_t* const src = source.data;

  std::vector<uint8_t> reference(outBytes);
  ExchangeToRgb(reference.data(), src, pixels, bpp);
  Convert(f, src, dst);
  if (std::memcmp(reference.data(), dst, outBytes) != 0) {
    std::printf("  libyuv's bytes differ from the frame read's at %dx%d, %d bytes per pixel\n",
                f.width, f.height, f.bytesPerPixel);
  }
  const std::vector<Candidate> candidates = {
      {"memcpy", [=] { std::memcpy(dst, src, outBytes); }},
      {"auto", [=] { ExchangeToRgb(dst, src, pixels, bpp); }},
      {"libyuv", [=] { Convert(f, src, dst); }},
  };
  const std::vector<double> s = MedianSecondsPerCall(candidates);
  return {s[1] > 0 ? s[0] / s[1] : 0.0, s[2] > 0 ? s[0] / s[2] : 0.0};
}

}  // namespace

struct Row {
  PeerFormat format;
  const char* layout;
  Ratios ratios;
};

int main() {
  std::printf("The frame read's colour path (auto: the level this CPU runs) beside libyuv, built\n"
              "natively (ratio: GB/s over memcpy GB/s of the same output bytes, same run)\n\n");
  std::printf("| frame | bytes per pixel | destination | Vorquill | libyuv |\n");
  std::printf("|---|---|---|---|---|\n");
  std::vector<Row> rows;
  for (const char* layout : {"vector", "page"}) {
    for (const PeerFormat& f : kFormats) {
      rows.push_back({f, layout, Measure(f, layout)});
      const Row& r = rows.back();
      std::printf("| %dx%d | %d → 3 | %s | %.2f | %.2f |\n", f.width, f.height, f.bytesPerPixel,
                  layout, r.ratios.ours, r.ratios.peer);
      std::fflush(stdout);
    }
  }
  std::printf("\n");
  for (const Row& r : rows) {
    const PeerFormat& f = r.format;
    PrintFigure("auto", f.width, f.height, f.bytesPerPixel, r.layout, r.ratios.ours);
    PrintFigure("libyuv", f.width, f.height, f.bytesPerPixel, r.layout, r.ratios.peer);
  }
  return 0;
}
