// The diagnostic log: timestamped lines in "Grabber_logfile.txt", one run from StartLog to
// CloseLog. Every part of the driver writes through LogLine, or through LogMessage for a line
// with values ("McCreateNm %i").
#pragma once

#include <cstdint>

#if defined(__GNUC__)
#define VQ_PRINTF_FORMAT(format_index, first_arg) \
  __attribute__((format(printf, format_index, first_arg)))
#else
#define VQ_PRINTF_FORMAT(format_index, first_arg)
#endif

// Starts a run when none is started (a fresh file), then writes "Log Open". No-op when
// logging is off.
void StartLog();
// Writes one line; starts the log first when needed. Returns at once, before the lock or the
// file, when logging is off. `text` is written literally.
void LogLine(const char* text);
// Writes "Log Close" and ends the run, so the next StartLog begins a fresh file. Lets go of the
// lock between processes if it was held open (HoldLineLockOpen), whether or not logging is on.
void CloseLog();
// true: from now on the lock that orders every line against other processes' lines (a small
// shared memory section named after the log's full path) stays open from one line to the
// next, opened again when the log's folder changes, so that taking it costs no call into the
// system; false, or CloseLog: let go, and each line opens and closes it. The driver holds it
// open while it is open; the lines of a closed driver (the dialog's, a failed open's) keep
// nothing open. Each line still opens, appends to and closes the log itself.
void HoldLineLockOpen(bool hold);
// LogLine and CloseLog for a close while the process ends, when only the exiting thread runs:
// without the log's lock, which an ended thread may hold.
void LogLineAtExit(const char* text);
void CloseLogAtExit();

// While the driver's own file picker is up it moves the current directory to the folder being
// browsed. Between PinLogFolder and UnpinLogFolder the lines go to the log file of the folder
// that was current at the pin, not to one in each folder the user passes; after the unpin they
// follow the current directory again.
void PinLogFolder();
void UnpinLogFolder();

// The logging flag: nonzero means lines are written. Read and written atomically, since the
// vendor's callback thread reads it on every frame signal.
void SetLoggingFlag(int32_t flag);
int32_t LoggingFlag();

// Formats one message into a bounded buffer and writes it with LogLine. `format` is always a
// literal of the driver's own; names (camera file, device) go in as "%s" arguments.
// Returns before formatting when logging is off: this sits on the frame-read path.
void LogMessage(const char* format, ...) VQ_PRINTF_FORMAT(1, 2);

// Longest message LogMessage keeps; a longer one is cut there.
constexpr int kLogMessageCapacity = 1024;
