#include "recording/tiff_stack.h"

#include <cstdio>

#include "files/system_path.h"

TiffStack::TiffStack(const std::string& first, const NumberedName& following, const FrameImage& layout,
                     uint64_t limitBytes)
    : first_(first),
      following_(following),
      pageBytes_(TiffPageBytes(layout)),
      pagesPerFile_(limitBytes > kTiffHeaderBytes + pageBytes_
                        ? static_cast<int64_t>((limitBytes - kTiffHeaderBytes) / pageBytes_)
                        : 1) {}

std::string TiffStack::FileName(int64_t fileIndex) const {
  return fileIndex == 0 ? first_ : NumberedPath(following_, fileIndex);
}

uint64_t TiffStack::PageAt(int64_t index) const {
  return kTiffHeaderBytes + static_cast<uint64_t>(index % pagesPerFile_) * pageBytes_;
}

OutputFile* TiffStack::FileFor(int64_t fileIndex, std::string* error) {
  std::lock_guard<std::mutex> hold(lock_);
  if (files_.size() <= static_cast<size_t>(fileIndex)) files_.resize(static_cast<size_t>(fileIndex) + 1);
  std::unique_ptr<OutputFile>& file = files_[static_cast<size_t>(fileIndex)];
  if (!file) {
    auto created = std::make_unique<OutputFile>();
    const std::vector<uint8_t> header = TiffHeader();
    // Created even when its header cannot be written: Close removes it then.
    const bool made = created->Create(FileName(fileIndex), error);
    if (made) file = std::move(created);
    if (!made || !file->Write(header.data(), header.size(), error)) return nullptr;
  }
  return file.get();
}

bool TiffStack::WritePage(int64_t index, const FrameImage& image, std::string* error) {
  OutputFile* file = FileFor(index / pagesPerFile_, error);
  if (file == nullptr) return false;
  const uint64_t at = PageAt(index);
  const std::vector<uint8_t> directory = TiffPageDirectory(image, static_cast<uint32_t>(at));
  const size_t pixels = FrameImageBytes(image);
  // The pixels straight from the frame, behind the directory: a page of a large frame is not
  // copied into a page-sized buffer first (one more frame in memory for each writer, and a
  // fresh allocation the system fills with zeros for every page).
  if (!file->WriteAtOffset(at, directory.data(), directory.size(), error) ||
      !file->WriteAtOffset(at + directory.size(), image.pixels, pixels, error)) {
    return false;
  }
  const size_t pad = pageBytes_ - directory.size() - pixels;
  static const uint8_t kZero[2] = {0, 0};
  return pad == 0 || file->WriteAtOffset(at + directory.size() + pixels, kZero, pad, error);
}

bool TiffStack::LinkPage(int64_t index, std::string* error) {
  if (index % pagesPerFile_ != 0) {
    // The page before points at this one now that both are whole.
    OutputFile* file = FileFor(index / pagesPerFile_, error);
    if (file == nullptr) return false;
    const uint32_t link = static_cast<uint32_t>(PageAt(index));
    const uint8_t bytes[4] = {static_cast<uint8_t>(link), static_cast<uint8_t>(link >> 8),
                              static_cast<uint8_t>(link >> 16), static_cast<uint8_t>(link >> 24)};
    if (!file->WriteAtOffset(PageAt(index - 1) + TiffNextLinkOffset(), bytes, sizeof bytes, error)) return false;
  }
  pages_ = index + 1;
  return true;
}

bool TiffStack::Close(std::string* error) {
  std::lock_guard<std::mutex> hold(lock_);
  bool closed = true;
  const int64_t lastFile = pages_ == 0 ? -1 : (pages_ - 1) / pagesPerFile_;
  for (size_t i = 0; i < files_.size(); ++i) {
    if (!files_[i]) continue;
    std::string why;
    const int64_t index = static_cast<int64_t>(i);
    // Pages written past the last linked one (writers ahead of a stop) are cut off.
    if (index == lastFile && !files_[i]->Truncate(PageAt(pages_ - 1) + pageBytes_, &why) && closed) {
      *error = why;
      closed = false;
    }
    if (!files_[i]->Close(&why) && closed && index <= lastFile) {
      *error = why;
      closed = false;
    }
    if (index > lastFile) {
      const std::string name = FileName(index);
      if (RemoveFile(name)) removed_ += (removed_.empty() ? "" : ", ") + name;
    }
  }
  files_.clear();
  return closed;
}
