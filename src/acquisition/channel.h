// Opening and closing the acquisition channel, and the frame callback.
#pragma once

#include <cstdint>

#include "acquisition/multicam_api.h"

// 1 when the channel could not be opened, else 0.
int32_t OpenChannel();
// Releases whatever the channel holds; always 0. Safe to call when nothing is held.
int32_t CloseChannel();

void __stdcall OnFrameSignal(McSignalInfo* info);
