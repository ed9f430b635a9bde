// Kernel selection and the scalar colour path.
#include "acquisition/pixel_kernels.h"

#include <cstring>

namespace {

void ExchangeToRgbScalar(uint8_t* dst, const uint8_t* src, size_t pixels, size_t bytesPerPixel) {
  for (size_t p = 0; p < pixels; ++p) {
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
    dst += 3;
    src += bytesPerPixel;
  }
}

}  // namespace

void CopyFrameBytes(uint8_t* dst, const uint8_t* src, size_t bytes) {
  if (bytes == 0) return;
  std::memcpy(dst, src, bytes);
}

bool KernelLevelSupported(KernelLevel level) { return level == KernelLevel::Scalar; }

KernelLevel SelectedKernelLevel() { return KernelLevel::Scalar; }

void ExchangeToRgbAt(KernelLevel level, uint8_t* dst, const uint8_t* src, size_t pixels,
                     size_t bytesPerPixel) {
  if (!KernelLevelSupported(level)) return;
  ExchangeToRgbScalar(dst, src, pixels, bytesPerPixel);
}

void ExchangeToRgb(uint8_t* dst, const uint8_t* src, size_t pixels, size_t bytesPerPixel) {
  ExchangeToRgbAt(SelectedKernelLevel(), dst, src, pixels, bytesPerPixel);
}
