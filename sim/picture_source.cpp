/*
 * Turns a camera's picture list into one block of ready frames, then serves them by copying.
 * LoadPictures lists the files, settles the geometry, checks the total against the limit,
 * allocates once and has PrepareFrame fill each slot in list order. It works on its own copy of
 * the camera and a new PictureFrames, and hands both over only after the last picture succeeded.
 * FillPictureFrame then needs no file or decoder and leaves the shared frames unchanged.
 */
#include "picture_source.h"

#include <cstring>

#include "journal.h"
#include "picture_decode.h"
#include "picture_files.h"
#include "test_pattern.h"

namespace {

// Returns false so that a caller can journal and fail in one return statement.
bool Refuse(const std::string& reason) {
  JournalAdd("Pictures: " + reason);
  return false;
}

// Cuts after the last separator of either kind; a path without one is returned whole.
std::string NameOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string Count(size_t pictures) {
  return std::to_string(pictures) + (pictures == 1 ? " picture" : " pictures");
}

std::string Geometry(int32_t width, int32_t height) { return std::to_string(width) + " x " + std::to_string(height); }

// The frame size a camera without Width or Height takes from its first picture.
bool SizeFromFirst(const std::string& path, CameraConfig* camera) {
  FileBytes file;
  std::string reason;
  int32_t width = 0, height = 0;
  if (!ReadPictureFile(path, kMaxPictureBytes, &file, &reason)) return Refuse(reason);
  if (!ReadPictureSize(file.data.get(), file.size, &width, &height, &reason)) {
    return Refuse("cannot decode \"" + path + "\": " + reason);
  }
  // Each side is filled on its own: a camera with Width 640 and no Height keeps 640 and takes only
  // the height.
  if (camera->width == 0) camera->width = width;
  if (camera->height == 0) camera->height = height;
  return true;
}

// Reads, decodes and converts one picture into `frame`; says once when its size differs.
bool PrepareFrame(const std::string& path, const FrameLayout& layout, uint8_t* frame) {
  FileBytes file;
  std::string reason;
  if (!ReadPictureFile(path, kMaxPictureBytes, &file, &reason)) return Refuse(reason);
  PictureDecoder picture;
  if (!picture.Decode(file.data.get(), file.size, &reason)) {
    return Refuse("cannot decode \"" + path + "\": " + reason);
  }
  file.data.reset();  // only the decoded picture and the frame from here on
  const PictureView& view = picture.view();
  if (view.width != layout.width || view.height != layout.height) {
    // Both can hold: an 800 x 400 picture in a 640 x 480 frame is cropped across and padded down.
    const bool cropped = view.width > layout.width || view.height > layout.height;
    const bool padded = view.width < layout.width || view.height < layout.height;
    JournalAdd("Pictures: \"" + NameOf(path) + "\" is " + Geometry(view.width, view.height) + ", centred in " +
               Geometry(layout.width, layout.height) + ": " +
               (cropped && padded ? "cropped and padded" : cropped ? "cropped" : "padded"));
  }
  ConvertPicture(view, layout, frame);
  return true;
}

}  // namespace

bool LoadPictures(const std::string& folder, const GeometryOverride& override, CameraConfig* camera,
                  std::shared_ptr<const PictureFrames>* frames) {
  std::vector<std::string> paths;
  std::string reason;
  if (!ListPictures(camera->pictures, folder, &paths, &reason)) return Refuse(reason);

  CameraConfig sized = *camera;
  if ((sized.width == 0 || sized.height == 0) && !SizeFromFirst(paths.front(), &sized)) return false;
  // Applied after the first picture's size, so an option wins over both the camera file and the
  // picture.
  if (override.width > 0) sized.width = override.width;
  if (override.height > 0) sized.height = override.height;
  if (override.bytesPerPixel > 0) sized.bytesPerPixel = override.bytesPerPixel;

  auto prepared = std::make_shared<PictureFrames>();
  prepared->layout = FrameLayout{sized.width, sized.height, sized.bytesPerPixel};
  prepared->frameCode = sized.frameCode;
  // Multiplied in 64 bits and checked against the limit before the cast to size_t for the
  // allocation.
  const int64_t total = static_cast<int64_t>(prepared->layout.bytes()) * static_cast<int64_t>(paths.size());
  const std::string shape = Geometry(sized.width, sized.height) + " x " + std::to_string(sized.bytesPerPixel);
  if (total > kMaxPictureBytes) {
    return Refuse(Count(paths.size()) + " of " + shape + ": " + std::to_string(total) +
                  " bytes, more than the " + std::to_string(kMaxPictureBytes) + " the board keeps");
  }
  prepared->count = paths.size();
  prepared->frames = AllocateHeapBytes(static_cast<size_t>(total));
  if (prepared->frames == nullptr) {
    return Refuse("no memory for " + Count(paths.size()) + " of " + shape + " (" + std::to_string(total) + " bytes)");
  }
  // One bad picture refuses the whole source; the block is released with `prepared`, and the
  // caller's frames stay as they were.
  for (size_t i = 0; i < paths.size(); ++i) {
    if (!PrepareFrame(paths[i], prepared->layout, prepared->frame(i))) return false;
  }
  JournalAdd("Pictures: " + Count(paths.size()) + " from \"" + camera->pictures + "\" as " + shape + ", " +
             std::to_string(total) + " bytes");
  *camera = sized;
  *frames = std::move(prepared);
  return true;
}

// Needs a count above 0 for the remainder: with 3 pictures, `shown` 7 plays index 1. `frameNumber`
// is separate and affects only the code, written into the copy in `out`.
void FillPictureFrame(const PictureFrames& pictures, uint64_t shown, uint32_t frameNumber, uint8_t* out) {
  std::memcpy(out, pictures.frame(static_cast<size_t>(shown % pictures.count)), pictures.layout.bytes());
  if (pictures.frameCode) {
    PatternWriteCode(out, frameNumber, pictures.layout.width, pictures.layout.height, pictures.layout.bytesPerPixel);
  }
}
