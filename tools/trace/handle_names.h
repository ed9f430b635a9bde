// Names for the vendor's handles, as the trace shows them: "board" for the board object, and
// "channel#N" or "buffer#N" for the handles the library handed out, numbered per kind from 1 in
// the order it handed them out since the tracer was loaded. Other values show as 0x%X.
#pragma once

#include <cstdint>

enum class HandleKind { kChannel, kBuffer };

// Remembers a handle the library handed out (a repeated handle keeps its first name).
void NameHandle(uint32_t handle, HandleKind kind);
// Writes the handle's name into `out` (at least 24 bytes).
void HandleName(uint32_t handle, char* out);
// Forgets every name (at load).
void ForgetHandles();
