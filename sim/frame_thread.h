// The frame thread: one per McStartAcq, ended by McStopAcq. It paces each running sequence,
// fills the next attached buffer with the test pattern and calls the channel's callback with
// no board lock held.
#pragma once

#include <cstdint>

// With g_board.lock held. Returns a status.
int32_t StartFrameThread();
// With g_board.lock held; releases it while waiting. Returns once the thread has ended, so no
// callback runs and none can start. Must not be called on the frame thread itself.
void StopFrameThread();
bool OnFrameThread();
