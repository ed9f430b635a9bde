// The grab loop: every call into the driver a run makes between the open and the close.
//
// By default it keeps pace with the camera: as soon as ASyncStatus reports a grab ended, the
// next ASyncCapture starts, and only then is the frame just ended read and handed on, so the
// board fills the next frame while this one is copied. A board that fills its buffers in turn
// never writes the buffer being read, since only one grab is in flight.
//
// It never records a frame twice or under another frame's number: a read is named only when
// it is known to hold the frame that just ended. The next frame's signal replaces the frame
// the driver reads, and a board may send it before or after it reports that grab's end. So a
// read is this frame's when the next grab still ran after the read, the read ended within
// half the shortest grab of the run after the next grab's start (sooner than the next frame
// can come), and its bytes differ from the frame before (the frame's own signal had come,
// though the board reported the end first). When any of these fails the loop cannot tell, and
// from that frame on it grabs one frame at a time, which the summary says; the read it could
// not tell is settled by a second one once the next grab has ended.
//
// A grab's end is the board's word only when ASyncStatus reported the grab running before it
// reported it ended: a board that stopped answering (a pulled cable) fails every call, and
// the driver then reports idle at once. A grab never reported running is not pipelined; its
// read is a frame only when its bytes differ from the frame delivered last, and it is read
// again until they do, or counted as a time-out once the grab has waited its time. So a
// silent board's last frame is never recorded again as a new one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "driver/driver_exports.h"
#include "run/frame_outputs.h"
#include "cli/grab_options.h"
#include "stats/grab_stats.h"

// Grabs as `options` ask (frames, duration, method) until done, stopped by the user or by an
// output; frames go to `outputs`; the last frame read stays in `*lastFrame` (at least
// `frameBytes`). One line a second to `perSecond` when given.
void RunGrabLoop(const DriverExports& driver, const GrabOptions& options, size_t frameBytes,
                 std::vector<uint8_t>* lastFrame, GrabStats* stats, FrameOutputs* outputs, std::FILE* perSecond);
