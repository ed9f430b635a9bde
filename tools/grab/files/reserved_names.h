// File names Windows cannot give a file: a device's name (NUL, CON, PRN, AUX, COM1 to COM9,
// LPT1 to LPT9, in any case and with any extension) opens the device instead, a ":" past the
// drive names a stream, and a name of one file or folder over 255 characters cannot be
// stored. Refused when the command line is read, before any grab.
#pragma once

#include <string>
#include <string_view>

// False, with the reason in `error`, when some part of `path` is such a name.
bool CheckFileName(std::string_view path, std::string* error);
