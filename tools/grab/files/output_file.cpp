#include "files/output_file.h"

#include "files/system_error.h"
#include "files/system_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#ifdef _WIN32

bool OutputFile::Create(const std::string& path, std::string* error, const std::string& shownAs) {
  path_ = shownAs.empty() ? path : shownAs;
  size_ = 0;
  HANDLE file = CreateFileW(SystemPathW(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    *error = "cannot create " + path_ + ": " +
             (code == ERROR_PATH_NOT_FOUND ? std::string("its folder does not exist") : LastSystemError());
    return false;
  }
  handle_ = file;
  return true;
}

namespace {

bool WriteAll(HANDLE file, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(file, bytes, chunk, &written, nullptr)) return false;
    if (written == 0) {
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
    bytes += written;
    size -= written;
  }
  return true;
}

bool SeekTo(HANDLE file, uint64_t offset) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) != 0;
}

}  // namespace

bool OutputFile::Write(const void* data, size_t size, std::string* error) {
  if (!WriteAll(static_cast<HANDLE>(handle_), data, size)) {
    *error = "cannot write " + path_ + ": " + LastSystemError();
    return false;
  }
  size_ += size;
  return true;
}

bool OutputFile::WriteAt(uint64_t offset, const void* data, size_t size, std::string* error) {
  HANDLE file = static_cast<HANDLE>(handle_);
  if (!SeekTo(file, offset) || !WriteAll(file, data, size) || !SeekTo(file, size_)) {
    *error = "cannot write " + path_ + ": " + LastSystemError();
    return false;
  }
  return true;
}

bool OutputFile::WriteAtOffset(uint64_t offset, const void* data, size_t size, std::string* error) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    if (!WriteFile(static_cast<HANDLE>(handle_), bytes, chunk, &written, &at) || written == 0) {
      if (written == 0 && GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_DISK_FULL);
      *error = "cannot write " + path_ + ": " + LastSystemError();
      return false;
    }
    bytes += written;
    size -= written;
    offset += written;
  }
  return true;
}

bool OutputFile::Truncate(uint64_t size, std::string* error) {
  HANDLE file = static_cast<HANDLE>(handle_);
  if (!SeekTo(file, size) || !SetEndOfFile(file)) {
    *error = "cannot write " + path_ + ": " + LastSystemError();
    return false;
  }
  size_ = size;
  return true;
}

bool OutputFile::Close(std::string* error) {
  if (handle_ == nullptr) return true;
  const bool closed = CloseHandle(static_cast<HANDLE>(handle_)) != 0;
  handle_ = nullptr;
  if (!closed) *error = "cannot write " + path_ + ": " + LastSystemError();
  return closed;
}

#else


bool OutputFile::Create(const std::string& path, std::string* error, const std::string& shownAs) {
  path_ = shownAs.empty() ? path : shownAs;
  size_ = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = "cannot create " + path_ + ": " + (errno == ENOENT ? std::string("its folder does not exist") : LastSystemError());
    return false;
  }
  handle_ = file;
  return true;
}

bool OutputFile::Write(const void* data, size_t size, std::string* error) {
  std::FILE* file = static_cast<std::FILE*>(handle_);
  if (std::fwrite(data, 1, size, file) != size || std::fflush(file) != 0) {
    *error = "cannot write " + path_ + ": " + LastSystemError();
    return false;
  }
  size_ += size;
  return true;
}

bool OutputFile::WriteAt(uint64_t offset, const void* data, size_t size, std::string* error) {
  std::FILE* file = static_cast<std::FILE*>(handle_);
  if (fseeko(file, static_cast<off_t>(offset), SEEK_SET) != 0 || std::fwrite(data, 1, size, file) != size ||
      fseeko(file, static_cast<off_t>(size_), SEEK_SET) != 0) {
    *error = "cannot write " + path_ + ": " + LastSystemError();
    return false;
  }
  return true;
}

bool OutputFile::WriteAtOffset(uint64_t offset, const void* data, size_t size, std::string* error) {
  const int fd = fileno(static_cast<std::FILE*>(handle_));
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    const ssize_t written = pwrite(fd, bytes, size, static_cast<off_t>(offset));
    if (written <= 0) {
      if (written == 0) errno = ENOSPC;
      *error = "cannot write " + path_ + ": " + LastSystemError();
      return false;
    }
    bytes += written;
    size -= static_cast<size_t>(written);
    offset += static_cast<uint64_t>(written);
  }
  return true;
}

bool OutputFile::Truncate(uint64_t size, std::string* error) {
  std::FILE* file = static_cast<std::FILE*>(handle_);
  if (std::fflush(file) != 0 || ftruncate(fileno(file), static_cast<off_t>(size)) != 0) {
    *error = "cannot write " + path_ + ": " + LastSystemError();
    return false;
  }
  size_ = size;
  return true;
}

bool OutputFile::Close(std::string* error) {
  if (handle_ == nullptr) return true;
  const bool closed = std::fclose(static_cast<std::FILE*>(handle_)) == 0;
  handle_ = nullptr;
  if (!closed) *error = "cannot write " + path_ + ": " + LastSystemError();
  return closed;
}

#endif

OutputFile::~OutputFile() {
  std::string ignored;
  Close(&ignored);
}
