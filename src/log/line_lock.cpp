#include "log/line_lock.h"

namespace {

constexpr const char kNamePrefix[] = "Vorquill-log-line-lock-";

// The section's contents. `lock` holds two 32-bit tokens: the hold that has the lock (low half)
// and the waiter next in turn (high half), 0 for none. `count` hands out the tokens, so no two
// holds of any process ever share one (0 is skipped).
struct SharedWords {
  volatile LONG64 lock;
  volatile LONG count;
};

uint32_t Owner(uint64_t word) { return static_cast<uint32_t>(word); }
uint32_t Next(uint64_t word) { return static_cast<uint32_t>(word >> 32); }
uint64_t Word(uint32_t owner, uint32_t next) { return (static_cast<uint64_t>(next) << 32) | owner; }

uint64_t Read(volatile LONG64* word) { return static_cast<uint64_t>(InterlockedCompareExchange64(word, 0, 0)); }

// Sets the word to `value` if it holds `expected`; true when it did.
bool Swap(volatile LONG64* word, uint64_t value, uint64_t expected) {
  return static_cast<uint64_t>(InterlockedCompareExchange64(word, static_cast<LONG64>(value),
                                                            static_cast<LONG64>(expected))) == expected;
}

}  // namespace

bool LineLockName(const char* fullPath, char* name, size_t size) {
  constexpr int kWide = MAX_PATH + 16;
  wchar_t wide[kWide];
  wchar_t upper[kWide];
  const int length = MultiByteToWideChar(CP_ACP, 0, fullPath, -1, wide, kWide);
  if (length <= 0) return false;
  // Upper-cased by the invariant table, as the file system compares names without case.
  const int folded = LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wide, length, upper, kWide);
  if (folded <= 0) return false;
  // FNV-1a over the UTF-16 units, the terminating zero left out.
  uint64_t hash = 14695981039346656037ull;
  for (int i = 0; i < folded && upper[i] != L'\0'; ++i) {
    const unsigned unit = static_cast<unsigned>(upper[i]);
    hash = (hash ^ (unit & 0xFFu)) * 1099511628211ull;
    hash = (hash ^ (unit >> 8)) * 1099511628211ull;
  }
  const size_t prefix = sizeof kNamePrefix - 1;
  if (size < prefix + 16 + 1) return false;
  for (size_t i = 0; i < prefix; ++i) name[i] = kNamePrefix[i];
  for (int digit = 0; digit < 16; ++digit) {
    name[prefix + static_cast<size_t>(digit)] = "0123456789abcdef"[(hash >> (60 - 4 * digit)) & 0xFu];
  }
  name[prefix + 16] = '\0';
  return true;
}

bool LineLock::Open(const char* fullPath) {
  Close();
  char name[64];
  if (!LineLockName(fullPath, name, sizeof name)) return false;
  // Backed by the paging file: nothing on disk, and gone with the last process that has it
  // open, so a new section always starts free.
  section_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(SharedWords), name);
  if (section_ == nullptr) return false;
  words_ = MapViewOfFile(section_, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(SharedWords));
  if (words_ == nullptr) {
    CloseHandle(section_);
    section_ = nullptr;
    return false;
  }
  return true;
}

void LineLock::Close() {
  if (words_ != nullptr) UnmapViewOfFile(words_);
  if (section_ != nullptr) CloseHandle(section_);
  words_ = nullptr;
  section_ = nullptr;
}

LineLock::Hold LineLock::Take(DWORD boundMs) {
  Hold hold;
  if (words_ == nullptr) return hold;
  SharedWords* shared = static_cast<SharedWords*>(words_);
  uint32_t mine = static_cast<uint32_t>(InterlockedIncrement(&shared->count));
  if (mine == 0) mine = static_cast<uint32_t>(InterlockedIncrement(&shared->count));
  if (Swap(&shared->lock, Word(mine, 0), 0)) return {mine, true};
  // Held. A waiter puts itself next in turn when nobody is, and a free lock with a waiter next
  // goes to that waiter alone, so a process that writes line after line cannot keep another
  // out by taking the lock again at once. Timed with the performance counter, since the tick
  // count steps too coarsely for the bound. The first tries only yield, as a line holds the lock
  // for far less than a sleep lasts; after `yielding` each try sleeps.
  const uint64_t first = Read(&shared->lock);
  LARGE_INTEGER frequency, start, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  const LONGLONG bound = frequency.QuadPart * boundMs / 1000;
  const LONGLONG yielding = frequency.QuadPart / 500;
  uint64_t seen = first;
  for (;;) {
    const uint32_t owner = Owner(seen);
    const uint32_t next = Next(seen);
    if (owner == 0 && (next == 0 || next == mine)) {
      if (Swap(&shared->lock, Word(mine, 0), seen)) return {mine, true};
    } else if (owner != 0 && next == 0) {
      Swap(&shared->lock, Word(owner, mine), seen);
    } else {
      QueryPerformanceCounter(&now);
      const LONGLONG waited = now.QuadPart - start.QuadPart;
      if (waited >= bound) break;
      Sleep(waited < yielding ? 0 : 1);
    }
    seen = Read(&shared->lock);
  }
  // The same hold for the whole bound, or a free lock kept for the same waiter all along: that
  // holder or waiter has ended or stopped. Taking the lock over lets the next line find it
  // free; this one is not ordered, as that holder may yet write.
  const bool stuck = Owner(seen) == Owner(first) && (Owner(seen) != 0 || Next(seen) == Next(first));
  if (stuck && Swap(&shared->lock, Word(mine, 0), seen)) return {mine, false};
  // Another hold, not this one's: let go of the turn next if it is still this waiter's.
  for (uint64_t word = Read(&shared->lock); Next(word) == mine; word = Read(&shared->lock)) {
    if (Swap(&shared->lock, Word(Owner(word), 0), word)) break;
  }
  return hold;
}

bool LineLock::Release(const Hold& hold) {
  if (words_ == nullptr || hold.token == 0) return false;
  SharedWords* shared = static_cast<SharedWords*>(words_);
  for (;;) {
    const uint64_t word = Read(&shared->lock);
    if (Owner(word) != hold.token) return false;
    // The waiter next in turn, if any, stays next: the lock is its alone.
    if (Swap(&shared->lock, Word(0, Next(word)), word)) return true;
  }
}
