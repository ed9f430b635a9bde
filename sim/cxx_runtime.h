// See cxx_runtime.cpp.
#pragma once

// Gives back what the C++ runtime took when the DLL was loaded; at process detach only.
void ReleaseCxxRuntime();
