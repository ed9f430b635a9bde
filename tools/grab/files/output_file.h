// A file being written, with the system's own reason when a step fails: Windows' text for
// GetLastError ("There is not enough space on the disk."), strerror elsewhere. The C library
// under Wine reports a full disk as "Invalid argument", so the Windows build asks the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "files/system_error.h"  // LastSystemError, for the callers' own messages

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates `path` (replacing a file of that name). False with "cannot create NAME: reason",
  // NAME being `shownAs` when given (the real name of a file written under a temporary one).
  bool Create(const std::string& path, std::string* error, const std::string& shownAs = std::string());
  // Appends at the end. False with "cannot write PATH: reason".
  bool Write(const void* data, size_t size, std::string* error);
  // Writes over bytes already written, at `offset` from the start; the end stays where it was.
  bool WriteAt(uint64_t offset, const void* data, size_t size, std::string* error);
  // Writes at `offset` without moving the end or the place Write appends at, safe from several
  // threads at once on parts that do not overlap.
  bool WriteAtOffset(uint64_t offset, const void* data, size_t size, std::string* error);
  // Cuts the file to `size` bytes.
  bool Truncate(uint64_t size, std::string* error);
  // False with the reason when the last bytes could not be stored.
  bool Close(std::string* error);

  bool open() const { return handle_ != nullptr; }
  uint64_t size() const { return size_; }
  const std::string& path() const { return path_; }

 private:
  void* handle_ = nullptr;  // HANDLE on Windows, FILE* elsewhere
  std::string path_;  // as messages name it
  uint64_t size_ = 0;
};
