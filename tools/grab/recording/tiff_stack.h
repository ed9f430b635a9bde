// --record NAME.tif: every frame a page of one multi-page TIFF. A stack never passes what TIFF's
// 32-bit offsets can reach: the page that would pass it starts the next file (NAME-001.tif,
// ...). Uncompressed pages of one frame size all have the same length, so every page's place
// is known before it is written: the writers write pages side by side, each at its own offset,
// and the pages are linked into the chain one at a time in frame order, each only once it and
// every page before it are complete. So a stack cut short by a full disk or a crash is still a
// valid file of the pages before.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

  // Name of the file page `index` (from 0) goes to.
  std::string FileOf(int64_t index) const { return FileName(index / pagesPerFile_); }
  // Writes `image` (laid out as the constructor's `layout`) as page `index` at its place,
  // creating its file when it is the first to need it. Any thread, any order; the page is not
  // part of the stack until linked. False with the system's reason.
  bool WritePage(int64_t index, const FrameImage& image, std::string* error);
  // Links page `index` into the chain: called for 0, 1, 2, ... in turn, each after its
  // WritePage succeeded. False with the system's reason.
  bool LinkPage(int64_t index, std::string* error);
  // Closes the files: the last one ends after its last linked page, and a file with no linked
  // page is removed (its header would point at a page that is not there).
  bool Close(std::string* error);

  int64_t pages() const { return pages_; }
  // Files holding at least one page.
  int64_t files() const { return pages_ == 0 ? 0 : (pages_ - 1) / pagesPerFile_ + 1; }
  // The files removed because their first page could not be written.
  const std::string& removed() const { return removed_; }

 private:
  std::string FileName(int64_t fileIndex) const;
  uint64_t PageAt(int64_t index) const;
  // The open file of `fileIndex`, created with its header on first use; null with the reason.
  OutputFile* FileFor(int64_t fileIndex, std::string* error);

  const std::string first_;
  const NumberedName following_;
  const size_t pageBytes_;
  const int64_t pagesPerFile_;
  std::mutex lock_;  // the files
  std::vector<std::unique_ptr<OutputFile>> files_;  // by file index; null until created
  int64_t pages_ = 0;      // linked, all files: the LinkPage caller's
  std::string removed_;    // Close's
};
