// vorquill-grab's exit codes: one per kind of failure, so scripts can tell them apart.
#pragma once

enum GrabExitCode : int {
  kExitSuccess = 0,
  kExitFailure = 1,         // anything else: the dialog cannot be created, no memory for a frame
  kExitBadArguments = 2,
  kExitDllNotLoaded = 3,    // the driver DLL is missing or not a loadable 32-bit DLL
  kExitExportMissing = 4,   // the DLL loaded but lacks one of the driver's exports
  kExitOpenFailed = 5,      // OpenDriver returned nonzero
  kExitTimeOuts = 6,        // not every grab delivered a frame (a live run ended by the user is a success)
  kExitWriteFailed = 7,     // the picture could not be written
  kExitRecordingStopped = 8,  // --record could not write a picture: disk full, folder not writable
  kExitFramesLeftOut = 9,     // --record left frames out because the disk fell behind
};
