// Ctrl+C, Ctrl+Break and the console window's close button end a run cleanly: the grab ends
// after the frame in hand, the writers finish, the CSV and summary are written. A second
// Ctrl+C or Ctrl+Break ends the process at once.
#pragma once

// Installs the console handler. Until it is called the system's default ends the process.
void InstallConsoleStop();
// True once the user asked the run to stop. Safe from any thread.
bool StopRequested();
// Which event asked, for the summary ("Ctrl+C"); empty before one came.
const char* StopEventName();
// The run has written everything: a close event's handler, which the system ends the process
// after, may return now.
void ConsoleStopDone();
