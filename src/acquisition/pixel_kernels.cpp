// Kernel selection and the scalar colour path.
#include "acquisition/pixel_kernels.h"

#include <cstring>

#include "acquisition/pixel_kernels_levels.h"

#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
#define VQ_X86 1
#if defined(_MSC_VER)
#include <immintrin.h>
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

namespace {

#if VQ_X86
struct CpuidResult {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
};

CpuidResult Cpuid(unsigned leaf, unsigned subleaf) {
  CpuidResult r;
#if defined(_MSC_VER)
  int regs[4];
  __cpuidex(regs, static_cast<int>(leaf), static_cast<int>(subleaf));
  r = {static_cast<unsigned>(regs[0]), static_cast<unsigned>(regs[1]),
       static_cast<unsigned>(regs[2]), static_cast<unsigned>(regs[3])};
#else
  if (leaf > __get_cpuid_max(leaf & 0x80000000u, nullptr)) return r;
  __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
#endif
  return r;
}

// XCR0: which register states the operating system saves on a thread switch.
unsigned long long EnabledRegisterStates() {
#if defined(_MSC_VER)
  return _xgetbv(0);
#else
  unsigned eax = 0, edx = 0;
  __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
  return (static_cast<unsigned long long>(edx) << 32) | eax;
#endif
}

struct CpuFeatures {
  bool ssse3 = false;
  bool avx2 = false;
};

CpuFeatures DetectCpu() {
  CpuFeatures f;
  const CpuidResult basic = Cpuid(1, 0);
  f.ssse3 = (basic.ecx & (1u << 9)) != 0;
  const bool osxsave = (basic.ecx & (1u << 27)) != 0;
  const bool avx = (basic.ecx & (1u << 28)) != 0;
  // AVX2 also needs the system to preserve the XMM and YMM halves (XCR0 bits 1 and 2).
  if (osxsave && avx && (EnabledRegisterStates() & 6) == 6) {
    f.avx2 = (Cpuid(7, 0).ebx & (1u << 5)) != 0;
  }
  return f;
}

// Read once, when the library is loaded: no lock or guard is needed to use it afterwards.
const CpuFeatures g_cpu = DetectCpu();

const CpuFeatures& Cpu() { return g_cpu; }
#endif

KernelLevel BestLevel() {
  if (KernelLevelSupported(KernelLevel::Avx2)) return KernelLevel::Avx2;
  if (KernelLevelSupported(KernelLevel::Ssse3)) return KernelLevel::Ssse3;
  return KernelLevel::Scalar;
}

}  // namespace

// Each output byte lies `ahead` = (dst - src) mod 4096 bytes of page offset past its input byte.
// Going forward, the loads reach the page offset of a store `ahead` bytes after it was made:
// too soon when that is less than a store queue holds (measured: up to a seventh slower at 8 to
// 64 bytes). Going backward they reach it 4096 - ahead bytes later. Half a page splits the two.
// Four-byte pixels are always done forward: their distance shrinks by a byte a pixel, so a near
// page offset passes within a few groups; runs of alternating direction measured half as fast.
bool ExchangeBackward(const uint8_t* dst, const uint8_t* src) {
  const uintptr_t distance = reinterpret_cast<uintptr_t>(dst) - reinterpret_cast<uintptr_t>(src);
  const uintptr_t ahead = distance % 4096;
  return ahead != 0 && ahead <= 2048;
}

void ExchangeToRgbScalar(uint8_t* dst, const uint8_t* src, size_t pixels, size_t bytesPerPixel) {
  for (size_t p = 0; p < pixels; ++p) {
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
    dst += 3;
    src += bytesPerPixel;
  }
}

void CopyFrameBytes(uint8_t* dst, const uint8_t* src, size_t bytes) {
  if (bytes == 0) return;
  std::memcpy(dst, src, bytes);
}

bool KernelLevelSupported(KernelLevel level) {
  switch (level) {
    case KernelLevel::Scalar:
      return true;
#if VQ_X86
    case KernelLevel::Ssse3:
      return Cpu().ssse3;
    case KernelLevel::Avx2:
      return Cpu().avx2;
#endif
    default:
      return false;
  }
}

namespace {
const KernelLevel g_selectedLevel = BestLevel();  // after g_cpu, which it reads
}  // namespace

KernelLevel SelectedKernelLevel() { return g_selectedLevel; }

void ExchangeToRgbAt(KernelLevel level, uint8_t* dst, const uint8_t* src, size_t pixels,
                     size_t bytesPerPixel) {
  if (!KernelLevelSupported(level)) return;
  if (bytesPerPixel == 3 || bytesPerPixel == 4) {
    if (level == KernelLevel::Avx2) return ExchangeToRgbAvx2(dst, src, pixels, bytesPerPixel);
    if (level == KernelLevel::Ssse3) return ExchangeToRgbSsse3(dst, src, pixels, bytesPerPixel);
  }
  ExchangeToRgbScalar(dst, src, pixels, bytesPerPixel);
}

void ExchangeToRgb(uint8_t* dst, const uint8_t* src, size_t pixels, size_t bytesPerPixel) {
  ExchangeToRgbAt(SelectedKernelLevel(), dst, src, pixels, bytesPerPixel);
}
