/*
 * Decides whether the board took the camera file and whether the run may go on. ConfirmCamera
 * looks up the facts about the file, then takes one of two routes: with a log of the open, a
 * refused step in it is the evidence; without one, a surely missing file or a frame that
 * contradicts the file's stated geometry is. A refusal is printed to stderr with the camera the
 * board kept, and goOn then follows allowRefused. Without a log or such evidence, the summary says
 * the camera is unconfirmed.
 */
#include "run/camera_confirm.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "driver/camera_check.h"
#include "driver/open_log.h"
#include "vorquill.h"

namespace {

constexpr const char* kLogFileName = VQ_LOG_FILE_NAME;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// What the log's refused step says of the camera file: whether it is there at all.
std::string RefusedStepText(const std::string& line, const CameraFileFacts& camera) {
  const std::string value = RefusedValue(line);
  // The looked-up facts describe camera.name alone, so they are used only when the refused step
  // names that same file; other steps get the general wording at the end.
  if (IsCameraFileStep(line) && !camera.name.empty() && value == camera.name) {
    if (camera.found.empty()) {
      return std::string("the camera file ") + Quoted(value) + (camera.surelyMissing ? " does not exist" : " was not found") +
             " (looked for " + PlacesLooked(camera) + "), and the board refused it";
    }
    return "the board refused the camera file " + Quoted(value) + ", which exists (" + camera.found +
           "): it does not take what the file says";
  }
  return "the board refused " + (value.empty() ? std::string("a step of the open") : Quoted(value));
}

// Why the board cannot have taken the camera file, found without its log; "" when nothing says so.
std::string RefusalWithoutLog(const CameraFileFacts& camera, const CameraConfirmRequest& request) {
  if (camera.surelyMissing) {
    return "the camera file " + Quoted(camera.name) + " does not exist (looked for " + PlacesLooked(camera) +
           "), so the board cannot have taken it";
  }
  // A file that cannot be read gives nothing to compare, so the empty answer leaves the case to
  // Unconfirmed.
  if (!camera.readable) return "";
  const std::string difference = GeometryDifference(camera.stated, request.width, request.height, request.bitDepth);
  if (difference.empty()) return "";
  return "the frame is not the camera file's: " + Quoted(camera.name) + " (" + camera.found + ") states " +
         DescribeStated(camera.stated) + ", the driver reports " + std::to_string(request.width) + " x " +
         std::to_string(request.height) + " pixels, " + std::to_string(request.bitDepth) +
         " bits per pixel, so the board refused it";
}

std::string Unconfirmed(const CameraFileFacts& camera, const CameraConfirmRequest& request) {
  if (camera.name.empty()) {
    return "not confirmed: the settings file names no camera file, and with " + request.noLogReason +
           " what the board made of that cannot be seen";
  }
  std::string text = "not confirmed: " + request.noLogReason + ", so whether the board took " + Quoted(camera.name) +
                     " cannot be seen";
  // From least to most known: not found, found but unreadable, readable with a geometry, readable
  // without one. A matching frame is mentioned but still proves nothing, since the previous camera
  // may have the same size.
  if (camera.found.empty()) {
    text += "; it is not at " + PlacesLooked(camera) + " (the board library may look in folders of its own)";
  } else if (!camera.readable) {
    text += "; " + camera.found + " cannot be read here";
  } else if (camera.stated.Any()) {
    text += "; the frame matches what it states (" + DescribeStated(camera.stated) + ")";
  } else {
    text += "; it states no frame size this program can read";
  }
  return text;
}

void PrintKept(const CameraConfirmRequest& request, bool allowed) {
  std::fprintf(stderr, "  the board kept its previous camera: %d x %d pixels, %d bits per pixel\n",
               static_cast<int>(request.width), static_cast<int>(request.height), static_cast<int>(request.bitDepth));
  // The advice is for a run that ends here; with the refusal allowed, grabbing goes on and it
  // would be wrong.
  if (allowed) return;
  std::fprintf(stderr, "  nothing was grabbed; choose a camera file with \"vorquill-grab --camera FILE\" or --config,\n"
                       "  or add --allow-refused to grab from the camera the board kept\n");
}

}  // namespace

CameraConfirmation ConfirmCamera(const CameraConfirmRequest& request) {
  CameraConfirmation result;
  // GetModuleHandleW neither loads the DLL nor adds a reference, so there is nothing to free; it
  // gives null when the DLL is not loaded.
  const CameraFileFacts camera = LookUpCameraFile(request.settingsPath, GetModuleHandleW(L"multicam.dll"));
  const char* kind = request.allowRefused ? "warning" : "error";
  if (request.log != nullptr) {
    const std::vector<std::string> refused = RefusedSteps(*request.log);
    if (refused.empty()) return result;
    for (const std::string& line : refused) {
      std::fprintf(stderr, "vorquill-grab: %s: %s (%s: %s)\n", kind, RefusedStepText(line, camera).c_str(),
                   kLogFileName, line.c_str());
    }
  } else {
    const std::string refusal = RefusalWithoutLog(camera, request);
    if (refusal.empty()) {
      // Not knowing is no refusal: goOn keeps its default, and the doubt goes to the caller in the
      // summary instead of to stderr.
      result.summary = Unconfirmed(camera, request);
      return result;
    }
    std::fprintf(stderr, "vorquill-grab: %s: %s\n", kind, refusal.c_str());
  }
  PrintKept(request, request.allowRefused);
  result.goOn = request.allowRefused;
  return result;
}
