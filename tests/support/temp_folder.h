// A fresh folder under %TEMP% for one test, removed with everything in it afterwards.
#pragma once

#include <string>

// Folder holding the running test executable (the build's bin folder), with a trailing "\".
std::string ExecutableFolder();
// The simulated board's output folder, with a trailing "\".
std::string BoardFolder();

std::string ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

// Holds an existing file open without sharing, as another program may: until Release (or the
// end of the scope) nobody else can open it, for reading or writing.
class FileLock {
 public:
  explicit FileLock(const std::string& path);
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool held() const { return handle_ != nullptr; }
  void Release();

 private:
  void* handle_ = nullptr;  // the open file, null once released (or when the open failed)
};

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }  // with a trailing "\"
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// Makes `folder` the current directory for a scope and restores the previous one afterwards.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::string& folder);
  ~CurrentDirectory();
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  std::string previous_;
};
