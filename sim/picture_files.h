// Finding and reading the files a camera's Pictures key names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "heap_bytes.h"

// "a.png" and the like, in any case: the formats the board decodes.
bool IsPictureName(const std::string& name);
inline constexpr const char* kPictureTypes = ".png, .bmp, .pgm, .ppm, .pnm";

// The files of `source` (a file, a folder or a pattern in its last part, relative to `folder`
// unless absolute) in name order. False with a reason when it names nothing usable.
bool ListPictures(const std::string& source, const std::string& folder, std::vector<std::string>* paths,
                  std::string* reason);

struct FileBytes {
  HeapBytes data;
  size_t size = 0;
};

// The whole file, at most `limit` bytes. False with a reason.
bool ReadPictureFile(const std::string& path, int64_t limit, FileBytes* file, std::string* reason);
