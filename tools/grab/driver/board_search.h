// Whether the host process can load the board library the driver needs, and where Windows
// looked for it when it cannot.
#pragma once

#include <string>

// Empty when "multicam.dll" loads in this process (the driver's LoadLibrary makes the same
// search). Otherwise the lines that say where Windows looked, in the order it looks, and
// whether the folder of `driverPath` is among those folders.
std::string BoardLibraryNotFound(const std::string& driverPath);
