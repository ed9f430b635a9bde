// The one lock of the exports that change or use the channel, held through std::lock_guard.
//
// Which exports take it, for their whole run, is written once, for hosts: "Threads" in
// vorquill.h. Beside those, the configuration dialog takes it to show and to accept the
// settings, never while it waits for the user. The vendor library's callback never takes it:
// CloseDriver holds it while McStopAcq waits for that callback to end.
// Lock order: this lock, then the log's, then the vendor library's own.
#pragma once

#include <mutex>

#include "driver/ticket_lock.h"

// Served in arrival order: a thread looping Snapshot and ReadFrame would otherwise take a plain
// lock straight back and hold off another thread's CloseDriver for seconds.
constinit inline TicketLock g_driverLock;
