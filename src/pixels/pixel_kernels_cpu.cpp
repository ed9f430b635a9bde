// What the kernels read from CPUID: the instruction sets, the level that follows from them, and
// the size of the last-level cache.
#include <cstdint>

#include "pixels/pixel_kernels.h"
#include "pixels/pixel_kernels_levels.h"

#if defined(__i386__) || defined(__x86_64__) || defined(_M_IX86) || defined(_M_X64)
#define VQ_X86 1
#if defined(_MSC_VER)
#include <immintrin.h>
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#endif

CacheDescription DescribeCache(unsigned eax, unsigned ebx, unsigned ecx) {
  const unsigned type = eax & 0x1F;  // 0: no more caches, 1: data, 2: instructions, 3: unified
  if (type != 1 && type != 3) return {};
  const uint64_t ways = (ebx >> 22) + 1;
  const uint64_t partitions = ((ebx >> 12) & 0x3FF) + 1;
  const uint64_t lineBytes = (ebx & 0xFFF) + 1;
  const uint64_t sets = static_cast<uint64_t>(ecx) + 1;
  const uint64_t bytesPerSet = ways * partitions * lineBytes;  // at most 2^32: no overflow
  const size_t bytes = sets > kMaxCacheBytes / bytesPerSet
                           ? kMaxCacheBytes
                           : static_cast<size_t>(bytesPerSet * sets);
  return {(eax >> 5) & 7, bytes};
}

size_t CacheBytesFromSizeLeaf(unsigned ecx, unsigned edx) {
  const size_t l3 = static_cast<size_t>(edx >> 18) * 512 * 1024;
  if (l3 != 0) return l3 < kMaxCacheBytes ? l3 : kMaxCacheBytes;
  return static_cast<size_t>(ecx >> 16) * 1024;
}

namespace {

#if VQ_X86
struct CpuidResult {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// Zeros for a leaf the CPU does not have.
CpuidResult Cpuid(unsigned leaf, unsigned subleaf) {
  CpuidResult r;
#if defined(_MSC_VER)
  int regs[4];
  __cpuid(regs, static_cast<int>(leaf & 0x80000000u));
  if (leaf > static_cast<unsigned>(regs[0])) return r;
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
  size_t lastLevelCacheBytes = 0;
};

// The largest data or unified cache of the highest level in a deterministic cache parameters
// leaf (4 on Intel, 0x8000001D on AMD); 0 when the leaf lists none.
size_t LargestListedCache(unsigned leaf) {
  CacheDescription best;
  for (unsigned subleaf = 0; subleaf < 16; ++subleaf) {
    const CpuidResult r = Cpuid(leaf, subleaf);
    if ((r.eax & 0x1F) == 0) break;
    const CacheDescription cache = DescribeCache(r.eax, r.ebx, r.ecx);
    if (cache.level > best.level || (cache.level == best.level && cache.bytes > best.bytes)) {
      best = cache;
    }
  }
  return best.bytes;
}

size_t DetectLastLevelCache() {
  if (const size_t listed = LargestListedCache(4); listed != 0) return listed;
  const bool topologyExtensions = (Cpuid(0x80000001u, 0).ecx & (1u << 22)) != 0;
  if (topologyExtensions) {
    if (const size_t listed = LargestListedCache(0x8000001Du); listed != 0) return listed;
  }
  const CpuidResult sizes = Cpuid(0x80000006u, 0);
  return CacheBytesFromSizeLeaf(sizes.ecx, sizes.edx);
}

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
  f.lastLevelCacheBytes = DetectLastLevelCache();
  return f;
}
#else
struct CpuFeatures {
  bool ssse3 = false;
  bool avx2 = false;
  size_t lastLevelCacheBytes = 0;
};

CpuFeatures DetectCpu() { return {}; }
#endif

// Read once, when the library is loaded: no lock or guard is needed to use it afterwards.
const CpuFeatures g_cpu = DetectCpu();

KernelLevel BestLevel() {
  if (KernelLevelSupported(KernelLevel::Avx2)) return KernelLevel::Avx2;
  if (KernelLevelSupported(KernelLevel::Ssse3)) return KernelLevel::Ssse3;
  return KernelLevel::Scalar;
}

const KernelLevel g_selectedLevel = BestLevel();  // after g_cpu, which it reads

}  // namespace

bool KernelLevelSupported(KernelLevel level) {
  switch (level) {
    case KernelLevel::Scalar:
      return true;
    case KernelLevel::Ssse3:
      return g_cpu.ssse3;
    case KernelLevel::Avx2:
      return g_cpu.avx2;
  }
  return false;
}

KernelLevel SelectedKernelLevel() { return g_selectedLevel; }

size_t LastLevelCacheBytes() {
  return g_cpu.lastLevelCacheBytes != 0 ? g_cpu.lastLevelCacheBytes : kTypicalCacheBytes;
}
