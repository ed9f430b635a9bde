// A fresh folder for one test, removed with everything in it afterwards; portable, for the
// tests that also run in the native build.
#pragma once

#include <atomic>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

class ScratchFolder {
 public:
  ScratchFolder() {
    static std::atomic<int> serial{0};
    const auto base = std::filesystem::temp_directory_path();
    const auto stamp = std::to_string(std::filesystem::file_time_type::clock::now().time_since_epoch().count());
    // Other test processes make folders at the same time: the clock, a random number and a
    // serial keep the names apart.
    const std::string random = std::to_string(std::random_device{}());
    path_ = base / ("vq-scratch-" + stamp + "-" + random + "-" + std::to_string(serial++));
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // `name` inside the folder, with "/" as separator (both systems take it).
  std::string operator/(const std::string& name) const { return path_.generic_string() + "/" + name; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};
