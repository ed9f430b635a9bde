// The one place through which the host's threads call the vendor library (the callback, on the
// library's own thread, makes its one read directly).
#pragma once

#include "acquisition/vendor_api.h"

// The status a missing entry stands for; the call is not made.
inline constexpr McStatus kEntryMissing = -1000;

// Calls `entry` when it was resolved and returns its status. The caller logs the statuses it
// reports; no other copy of them is kept, as nothing would read it.
template <typename Entry, typename... Args>
McStatus McCall(Entry entry, Args... args) {
  return entry != nullptr ? entry(args...) : kEntryMissing;
}
