// The trace file: one per load of the tracer, numbered, never overwritten. Lines are appended
// to a buffer under a short lock and written out by a thread of the tracer's own, so that a
// call pays for formatting and a copy, never for the disk. A write that fails (a full disk)
// or a trace that reaches its size limit stops tracing; the calls go on being forwarded.
#pragma once

#include <windows.h>

#include <cstdint>

#include "trace_line.h"

// Creates the next free "multicam-trace-NNNN.txt" in `folder` (ending in "\"). False when
// none can be created; tracing is then off. `limitBytes` 0 means no limit.
bool OpenTraceFile(const char* folder, uint64_t limitBytes);
const char* TraceFilePath();

// Microseconds since the tracer was loaded.
void StartTraceClock();
uint64_t TraceMicros();

// Writes a line at once, bypassing the buffer: only where no call is being traced (the load).
void WriteLineNow(const TraceLine& line);
// Queues a line for the flush thread.
void AppendLine(const TraceLine& line);

// Makes sure the flush thread runs, starting it if not: a thread's start is seen by every
// library in the process (the driver clears its last error on it), so it happens here, in a
// call, before the call is forwarded, and this returns only once the thread has started.
void EnsureFlushThread(HMODULE self);
// Writes everything queued, then lets the flush thread end (it holds a reference to the
// tracer, released as it exits): after the vendor driver is closed nothing more is expected.
void FlushAndStopThread();

// At unload: writes what is left and closes the file. `processExit`: the process is ending and
// its other threads are gone; nothing is waited for.
void CloseTraceFile(bool processExit);
