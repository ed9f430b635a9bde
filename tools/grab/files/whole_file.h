// Files that are either complete or absent: written under a temporary name beside the target
// and renamed over it once every byte is out, so a full disk or a crash never leaves half a
// picture under its real name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The reason a file could not be opened, from errno: "cannot create PATH: its folder does not
// exist" (creating) or "cannot write PATH: ..." (overwriting).
std::string OpenFailure(const std::string& path, bool creating);

// Writes `bytes` to `path` through "PATH.part". On failure nothing is left under either name
// and `error` says which step failed and the system's reason ("cannot write PATH: There is not
// enough space on the disk (error 112)").
bool WriteFileWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

// The two steps of WriteFileWhole, for writers that store in an order of their own: all of
// `bytes` under "PATH.part" (nothing left there on failure), then the rename over PATH; or,
// instead of the rename, the temporary removed.
bool WritePartFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);
bool CommitPartFile(const std::string& path, std::string* error);
void DiscardPartFile(const std::string& path);

// Whether `path` can take a file: an existing one is opened for writing (and left as it was),
// a new one created and removed again. False with "cannot create PATH: its folder does not
// exist" or "cannot write PATH: reason".
bool CheckTargetFile(const std::string& path, std::string* error);

// Creates `folder` (with a trailing separator or not) and any missing folders above it, then
// checks that a file can be created in it. An empty folder means the current one.
bool PrepareFolder(const std::string& folder, std::string* error);
