// The one way text leaves the driver for a host buffer.
#pragma once

#include <cstdint>

// Fixed-length copy: writes exactly `length` bytes: the text, then zeros up to `length`; a text
// of `length` bytes or more is cut there with no terminating zero. A null buffer or a length of
// 0 or less writes nothing. Returns `buffer` as given.
char* CopyTextFixed(char* buffer, int32_t length, const char* text);
