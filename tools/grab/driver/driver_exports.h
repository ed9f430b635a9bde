// The driver as vorquill-grab sees it: loaded by path and resolved by name through the public
// loader, as any host does.
#pragma once

#include <string>

#include "vorquill_loader.h"

// The sixteen exports, resolved by vorquill_loader.h.
using DriverExports = VqDriver;

// The full path of Vorquill.dll in the folder of the running program, whatever its folders
// are named.
std::wstring DefaultDriverPath();
// `path` made absolute against the current directory.
std::string FullPath(const std::string& path);
// The current directory with a trailing "\".
std::string CurrentFolder();
