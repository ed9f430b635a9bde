// The one place through which the driver calls the vendor library.
#pragma once

#include "acquisition/acquisition_state.h"

// Status the driver records when an entry is missing; the call is not made.
inline constexpr McStatus kEntryMissing = -1000;

// Calls `entry` when it was resolved and stores the status as the last library status.
template <typename Entry, typename... Args>
McStatus McCall(Entry entry, Args... args) {
  const McStatus status = entry != nullptr ? entry(args...) : kEntryMissing;
  g_acq.lastStatus = status;
  return status;
}
