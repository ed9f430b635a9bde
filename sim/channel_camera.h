// The channel's camera file write (parameter 0x2C000).
#pragma once

#include "board_state.h"

// With g_board.lock held. Reads the camera file and, when it plays pictures, prepares them;
// the channel takes the new camera only when all of it succeeded.
bool ConfigureCamera(Channel& channel, const char* name);
