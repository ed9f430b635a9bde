// Objects, parameter identifiers and values the driver passes to the vendor library.
#pragma once

#include <cstdint>

#include "acquisition/vendor_api.h"

namespace mc {

inline constexpr McHandle kBoardObject = 0x20000000;     // the board, for its name
inline constexpr int32_t kBufferModel = 0x4FFFFFFF;      // model of a buffer object
inline constexpr char kChannelName[] = "VALUE_M";

inline constexpr int32_t kBoardName = 0xC000;            // board: name text (read, 16 bytes)
inline constexpr int32_t kCameraFile = 0x2C000;          // channel: camera description file
inline constexpr int32_t kSetup = 0;                 // channel: written 0 after the camera file
inline constexpr int32_t kFrameWidth = 0x82C000;         // channel: pixels per line (read)
inline constexpr int32_t kFrameHeight = 0x830000;        // channel: lines per frame (read)
inline constexpr int32_t kBytesPerPixel = 0x81C000;      // channel: bytes per pixel (read)
inline constexpr int32_t kSignalEnable = 0x60000;        // channel: 3 enables the frame signals
inline constexpr int32_t kBufferSize = 0x6C000;          // buffer object: size in bytes
inline constexpr int32_t kBufferWidth = 0x74000;         // buffer object: frame width
inline constexpr int32_t kBufferAddress = 0x70000;       // buffer object: memory to fill
inline constexpr int32_t kBufferUser = 0x80000;          // buffer object: value read back in the callback
inline constexpr int32_t kAttachBuffer = 0x30000;        // channel: + i attaches buffer object i
inline constexpr int32_t kAcquisitionMode = 0x34000;     // channel: 1 at open, 2 aborts
inline constexpr int32_t kChannelState = 0x3C000;        // channel: 1 idle, 2 grabbing
inline constexpr int32_t kGrabCount = 0x5C000;           // channel: 1 before every grab

inline constexpr int32_t kSignalEnableValue = 3;
inline constexpr int32_t kStateIdle = 1;
inline constexpr int32_t kStateGrabbing = 2;
inline constexpr int32_t kAcquisitionStart = 1;
inline constexpr int32_t kAcquisitionAbort = 2;
inline constexpr int32_t kSignalFrameDone = 2;           // callback signal code of a filled buffer

}  // namespace mc
