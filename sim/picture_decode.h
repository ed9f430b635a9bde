// Picture files decoded by the stb image library (PNG, BMP, PGM/PPM, 8 or 16 bits), bounded in
// what they may decode to. Plain C++: the bytes come from the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "picture_convert.h"

// What the board keeps of one camera's pictures, and so also what one picture may decode to.
inline constexpr int64_t kMaxPictureBytes = int64_t{256} << 20;
// The largest side a picture may have: the board's largest frame side.
inline constexpr int32_t kMaxPictureSide = 16384;

// The file's width and height from its header, without decoding it.
bool ReadPictureSize(const uint8_t* data, size_t size, int32_t* width, int32_t* height, std::string* reason);

class PictureDecoder {
 public:
  PictureDecoder() = default;
  ~PictureDecoder();
  PictureDecoder(const PictureDecoder&) = delete;
  PictureDecoder& operator=(const PictureDecoder&) = delete;

  // Decodes the whole file, keeping 16 bits where it has them. False with a reason when the
  // library refuses it or it would decode to more than kMaxPictureBytes.
  bool Decode(const uint8_t* data, size_t size, std::string* reason);
  const PictureView& view() const { return view_; }

 private:
  void Release();
  PictureView view_;
  void* samples_ = nullptr;
};
