// What the entry routine answers for each reason code, for the tests that call it directly.
#pragma once

#include <windows.h>

#include <ostream>

struct ReasonCase {
  DWORD reason;
  BOOL result;       // what DllMain returns
  bool clearsError;  // whether it sets the last error to 0
};

inline void PrintTo(const ReasonCase& c, std::ostream* os) { *os << "reason " << c.reason; }

// Attaches clear the last error and record the module; detaches release nothing; any other
// code is refused.
inline constexpr ReasonCase kReasonCases[] = {
    {DLL_PROCESS_DETACH, TRUE, false}, {DLL_PROCESS_ATTACH, TRUE, true},
    {DLL_THREAD_ATTACH, TRUE, true},   {DLL_THREAD_DETACH, TRUE, false},
    {4, FALSE, false},                 {5, FALSE, false},
    {0xFFFFFFFFu, FALSE, false}};
