// Which frame geometry each host thread sized its buffer for. A thread is bound to the
// geometry its last GetFrameInfo delivered in full (width, height and bit depth); a thread that
// never asked is bound, at its first ReadFrame, to the geometry the process last delivered. A
// ReadFrame writes only while the channel's geometry is the calling thread's, so no route that
// changes the geometry (the dialog's OK, a close and an open on another camera) can make a read
// write past a buffer sized for the old one. The record of a thread is one value in a slot of
// its own, so it needs nothing at thread exit.
#pragma once

#include "acquisition/frame_geometry.h"

// All three under the driver lock.

// GetFrameInfo delivered `delivered` in full on this thread.
void BindThreadGeometry(const FrameGeometry& delivered);
// Whether this thread may read a frame of geometry `current`: binds a thread that never asked
// to the process's last delivered geometry first. True while no thread of the process ever
// asked.
bool ThreadMayRead(const FrameGeometry& current);
