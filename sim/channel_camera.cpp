/*
 * Loads a camera and its pictures into locals first, then gives them to the channel together, so a
 * failed load leaves the old camera in place.
 */
#include "channel_camera.h"

#include "camera_lookup.h"
#include "picture_source.h"

bool ConfigureCamera(Channel& channel, const char* name) {
  CameraConfig camera;
  std::string folder;
  if (name == nullptr || !ReadCameraFile(name, &camera, &folder)) return false;
  std::shared_ptr<const PictureFrames> pictures;
  if (!camera.pictures.empty()) {
    const BoardOptions& o = g_board.options;
    if (!LoadPictures(folder, GeometryOverride{o.width, o.height, o.bytesPerPixel}, &camera, &pictures)) return false;
  }
  channel.camera = camera;
  // Null when the camera names no pictures, which drops the channel's previous ones.
  channel.pictures = std::move(pictures);
  channel.picturesShown = 0;
  return true;
}
