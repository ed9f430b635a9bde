// The board's camera-file reader: any text either parses into values inside the documented
// ranges or leaves the camera untouched.
#include <cstdlib>

#include "camera_file.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A line break: no value can hold one, so a parsed file never leaves it there.
  constexpr const char* kUntouched = "\n";
  CameraConfig camera;
  camera.pictures = kUntouched;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (ParseCameraText(text, &camera)) {
    const bool pictures = !camera.pictures.empty() && camera.pictures != kUntouched;
    const bool sized = camera.width >= 1 && camera.width <= 16384 && camera.height >= 1 && camera.height <= 16384;
    if (!(sized || pictures) || camera.bytesPerPixel < 1 || camera.bytesPerPixel > 4 || !(camera.frameRate > 0) ||
        camera.frameRate > 100000)
      std::abort();
  } else if (camera.pictures != kUntouched || camera.width != 640) {
    std::abort();  // a refused file changed the camera
  }
  return 0;
}
