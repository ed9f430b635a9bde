// The board's picture decoding and its conversion into every frame layout: any file either
// decodes within the board's limits or is refused with a reason.
#include <cstdlib>
#include <vector>

#include "picture_convert.h"
#include "picture_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int32_t width = 0, height = 0;
  std::string reason;
  if (ReadPictureSize(data, size, &width, &height, &reason) &&
      (width < 1 || height < 1 || width > kMaxPictureSide || height > kMaxPictureSide))
    std::abort();
  PictureDecoder decoder;
  if (!decoder.Decode(data, size, &reason)) {
    if (reason.empty()) std::abort();  // every refusal says why
    return 0;
  }
  const PictureView& view = decoder.view();
  if (view.width != width || view.height != height) std::abort();
  // Small frames in every layout, one smaller and one larger than the picture, so that both the
  // cut and the black border run.
  std::vector<uint8_t> frame;
  for (int32_t bytesPerPixel = 1; bytesPerPixel <= 4; ++bytesPerPixel) {
    for (const int32_t side : {3, 67}) {
      const FrameLayout layout{side, side + 1, bytesPerPixel};
      frame.assign(layout.bytes(), 0xA5);
      ConvertPicture(view, layout, frame.data());
    }
  }
  return 0;
}
