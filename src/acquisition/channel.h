// Opening, closing and restarting the acquisition channel, and the frame callback.
#pragma once

#include "acquisition/vendor_api.h"

// The open sequence on the vendor library as bound and the settings as loaded: every step runs
// whatever the earlier ones returned. False when the channel could not be created or its frame
// buffers could not be had, and, before any call, when the vendor library or an entry it must
// have is missing.
bool OpenChannel();
// Releases whatever the channel holds, the vendor library staying loaded, and saves the
// settings. Safe to call when nothing is held.
void CloseChannel();
// Closes and reopens the channel on the library as it is loaded and the settings in memory, the
// settings file not read again. A failed reopen closes the driver: everything released, the
// vendor library unloaded, the open flag 0 and the last error VQ_ERROR_OPEN_FAILED, after a
// "Restart Failed" line. Returns whether the channel is open again.
bool RestartChannel();

void __stdcall OnFrameSignal(McSignalInfo* info);
