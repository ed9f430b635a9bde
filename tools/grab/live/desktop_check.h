// Whether this process can show a window: --live and --config need a desktop. Without one
// (a service, a remote shell; under Wine no X display) no window can be created.
#pragma once

#include <string>

// False with the system's reason when a window cannot be created here.
bool DesktopAvailable(std::string* why);
