// Opening, closing and restarting the acquisition channel, and the frame callback.
#pragma once

#include "acquisition/vendor_api.h"

// The open sequence: binds the vendor library and loads the settings first unless a restart
// keeps them. Every step runs whatever the earlier ones returned. False when the channel could
// not be created or its frame buffers could not be had, and, before any call, when the vendor
// library or an entry it must have is missing.
bool OpenChannel();
// Releases whatever the channel holds, and the vendor library unless a restart keeps it; saves
// the settings. Safe to call when nothing is held.
void CloseChannel();
// After a failed OpenChannel: gives back what it acquired and sets the last error to
// VQ_ERROR_OPEN_FAILED.
void ReleaseFailedChannel();
// Closes and reopens the channel on the settings in memory, with the vendor library kept loaded
// and the settings file not read again. A failed reopen is released and reported as by
// ReleaseFailedChannel; returns whether the channel is open again.
bool RestartChannel();

void __stdcall OnFrameSignal(McSignalInfo* info);
