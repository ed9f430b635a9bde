// --record NAME.tif: every frame a page of one multi-page TIFF. A stack never passes what TIFF's
// 32-bit offsets can reach: the page that would pass it starts the next file (NAME-001.tif,
// ...). Each page is linked in only once it is complete, so a stack cut short by a full disk or
// a crash is still a valid file of the pages before.
#pragma once

#include <cstdint>
#include <string>

#include "files/numbered_name.h"
#include "files/output_file.h"
#include "pictures/image_writer.h"
#include "pictures/tiff_pages.h"

class TiffStack {
 public:
  // `first` is the first file's name; `following` numbers the next ones from 1. `limitBytes`
  // is the most a file may hold (tests give a small one).
  TiffStack(const std::string& first, const NumberedName& following, const FrameImage& layout,
            uint64_t limitBytes = kTiffLimitBytes);

  // Name of the file the next page goes to.
  std::string NextFile() const;
  // Appends `image` (laid out as the constructor's `layout`) as the next page. False with the
  // system's reason; the file then holds the pages before, whole. A file whose first page
  // cannot be written is removed: its header would point at a page that is not there.
  bool Append(const FrameImage& image, std::string* error);
  bool Close(std::string* error);

  int64_t pages() const { return pages_; }
  // Files holding at least one page.
  int64_t files() const { return pages_ == 0 ? 0 : (pages_ - 1) / pagesPerFile_ + 1; }
  // The file removed because its first page could not be written; empty when none was.
  const std::string& removed() const { return removed_; }

 private:
  std::string FileName(int64_t index) const;
  void RemoveEmptyFile();

  const std::string first_;
  const NumberedName following_;
  const size_t pageBytes_;
  const int64_t pagesPerFile_;
  OutputFile file_;
  int64_t pages_ = 0;          // written, all files
  uint64_t lastPageAt_ = 0;    // offset of the last page in the open file; 0 before the first
  std::string removed_;
};
