#include "recording/tiff_stack.h"

#include <cstdio>
#include <vector>

TiffStack::TiffStack(const std::string& first, const NumberedName& following, const FrameImage& layout,
                     uint64_t limitBytes)
    : first_(first),
      following_(following),
      pageBytes_(TiffPageBytes(layout)),
      pagesPerFile_(limitBytes > kTiffHeaderBytes + pageBytes_
                        ? static_cast<int64_t>((limitBytes - kTiffHeaderBytes) / pageBytes_)
                        : 1) {}

std::string TiffStack::FileName(int64_t index) const { return index == 0 ? first_ : NumberedPath(following_, index); }

std::string TiffStack::NextFile() const { return FileName(pages_ / pagesPerFile_); }

bool TiffStack::Append(const FrameImage& image, std::string* error) {
  if (pages_ % pagesPerFile_ == 0) {
    if (!Close(error)) return false;
    const std::vector<uint8_t> header = TiffHeader();
    if (!file_.Create(NextFile(), error)) return false;
    if (!file_.Write(header.data(), header.size(), error)) {
      RemoveEmptyFile();
      return false;
    }
    lastPageAt_ = 0;
  }
  const uint64_t at = file_.size();
  const std::vector<uint8_t> directory = TiffPageDirectory(image, static_cast<uint32_t>(at));
  const size_t pixels = FrameImageBytes(image);
  const uint8_t pad = 0;
  if (!file_.Write(directory.data(), directory.size(), error) || !file_.Write(image.pixels, pixels, error) ||
      ((pixels & 1) != 0 && !file_.Write(&pad, 1, error))) {
    if (lastPageAt_ == 0) RemoveEmptyFile();
    return false;
  }
  // The page is whole: link it in.
  if (lastPageAt_ != 0) {
    const uint32_t link = static_cast<uint32_t>(at);
    const uint8_t bytes[4] = {static_cast<uint8_t>(link), static_cast<uint8_t>(link >> 8),
                              static_cast<uint8_t>(link >> 16), static_cast<uint8_t>(link >> 24)};
    if (!file_.WriteAt(lastPageAt_ + TiffNextLinkOffset(), bytes, sizeof bytes, error)) return false;
  }
  lastPageAt_ = at;
  ++pages_;
  return true;
}

bool TiffStack::Close(std::string* error) { return file_.Close(error); }

void TiffStack::RemoveEmptyFile() {
  const std::string name = NextFile();
  std::string ignored;
  file_.Close(&ignored);
  if (std::remove(name.c_str()) == 0) removed_ = name;
}
