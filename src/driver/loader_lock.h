// Whether the calling thread holds the system's loader lock: it runs inside some DLL's entry
// routine (a host DLL's process or thread attach, its static constructors, or a detach). No
// thread can start or end in the process until that thread lets go, so nothing may wait there
// for a thread's start or end, nor without a limit for a lock another thread holds while it
// loads or unloads a DLL.
#pragma once

bool ThisThreadHoldsTheLoaderLock();
