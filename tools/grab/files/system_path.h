// Paths as the system's file functions take them. A plain Windows path ends at MAX_PATH (260)
// characters; past that a folder or file is reached only through the wide functions and the
// long form of its full path ("\\?\C:\..."), which SystemPathW gives once a path needs it.
#pragma once

#include <string>
#include <vector>

#ifdef _WIN32
// `path` (in the system's code page, as the command line gives it) for the wide functions:
// as it is while its full path is short, else the long form of its full path (separators
// turned to "\", "." and ".." resolved, as the long form takes them).
std::wstring SystemPathW(const std::string& path);
#endif

// Removes the file `path`; false when it could not be removed (LastSystemError says why).
bool RemoveFile(const std::string& path);

// Whether `path` names an existing file, not a folder.
bool IsFileThere(const std::string& path);

// The names of the files (not folders) directly in `folder` ("" for the current one), in the
// system's code page; none when it cannot be listed.
std::vector<std::string> FileNamesIn(const std::string& folder);
