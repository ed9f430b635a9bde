// The lock between processes that orders the lines of every process logging into one log
// file: a 64-bit word in a small named memory section, shared by all of them. Taking a free
// lock, and letting it go, are atomic operations on that memory, with no call into the
// system; only a process that finds it held waits, and at most a bound, after which its line
// goes out anyway.
//
// The word holds the token of the hold that has the lock and that of the waiter next in turn
// (each 0 for none); tokens come from a count in the same section, so no two holds share one.
// A free lock with a waiter next in turn is that waiter's alone, so a process writing line
// after line cannot keep another out. A holder that never lets go (ended, or suspended), or a
// waiter next in turn that never takes its turn, is taken over by a waiter that saw the same
// for its whole bound, so it costs one bound in all, not one for each line after; when such a
// holder lets go at last, the hold it lets go of is no longer its own and nothing changes.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// The section's name for the log file at `fullPath`: a hash of the path upper-cased, so every
// spelling of one path that differs only in case names one lock. False when it does not fit.
bool LineLockName(const char* fullPath, char* name, size_t size);

// Nothing is let go by itself: Close does it. (The log's record lives as long as the process
// and lets go of nothing while the process ends.)
class LineLock {
 public:
  constexpr LineLock() = default;
  LineLock(const LineLock&) = delete;
  LineLock& operator=(const LineLock&) = delete;

  // Opens the lock of the log file at `fullPath`, creating its section when no process has it
  // open yet (then it starts free). False when the system refuses: lines then go out
  // without it.
  bool Open(const char* fullPath);
  void Close();
  bool IsOpen() const { return words_ != nullptr; }

  struct Hold {
    uint32_t token = 0;    // the hold this line has, to let go of; 0: none
    bool ordered = false;  // true: the lock was free or let go within the bound
  };
  // Takes the lock, waiting for another hold at most `boundMs`. Past the bound the line is not
  // ordered: a hold seen for the whole bound is taken over (the result's token), any other is
  // left to its holder (token 0).
  Hold Take(DWORD boundMs);
  // Lets go of `hold`; false when it was no longer this hold's (taken over meanwhile).
  bool Release(const Hold& hold);

 private:
  HANDLE section_ = nullptr;
  void* words_ = nullptr;  // the section's view
};
