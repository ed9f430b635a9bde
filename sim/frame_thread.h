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
// With g_board.lock held, on a successful McStopAcq: when SignalAfterStopMs asks for it, one more
// signal of the last frame comes that long after the stop, from a thread of its own.
void PromiseLateSignal();
// With g_board.lock held; releases it while waiting. Returns once no promised signal is left.
void WaitForLateSignals();
// With g_board.lock held, on a failed McStopAcq: the attached buffers go on being written at
// the addresses given for TransferAfterFailedStopMs.
void KeepTransferring();
