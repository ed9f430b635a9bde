// Acting on the configuration dialog and the file picker as a user would, from a thread other
// than the one that runs the modal dialog.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "vorquill.h"

inline constexpr char kConfigCaption[] = "Frame Grabber Settings";
inline constexpr char kPickerCaption[] = "Select Camera File";

inline constexpr int kCameraFileText = IDC_CAMERA_FILE;
inline constexpr int kSelectCameraButton = IDC_SELECT_CAMERA;
inline constexpr int kLogOnBox = IDC_LOG_ON;

// The top-level dialog with this caption, or null when none appears within `timeoutMs`.
HWND WaitForDialog(const char* caption, DWORD timeoutMs = 15000);
// True once `window` is destroyed (within `timeoutMs`).
bool WaitForWindowGone(HWND window, DWORD timeoutMs = 15000);

std::string ControlText(HWND dialog, int id);
void SetControlText(HWND dialog, int id, const std::string& text);
bool IsChecked(HWND dialog, int id);
// Presses the button; returns at once, the dialog handles the click on its own thread.
void Click(HWND dialog, int id);

// Types `path` into the picker's file-name field and confirms; true when the picker closed.
bool ChooseInPicker(HWND picker, const std::string& path);
// Types a folder into the picker's file-name field and confirms, as a user does to go there;
// true once the picker shows that folder.
bool BrowsePickerTo(HWND picker, const std::string& folder);
// Presses "Select Camera File" and chooses `path` in the picker; true when the picker closed.
bool PickCameraFile(HWND dialog, const std::string& path);
// The labels of the picker's file-type list, in order.
std::vector<std::string> PickerFilterLabels(HWND picker);
// Cancels the picker; true when it closed.
bool CancelPicker(HWND picker);

// The user's side of a dialog run: gets the dialog window, ends it (or leaves it for clean-up
// to cancel, which makes the run's result 0).
using DialogUser = std::function<void(HWND dialog)>;

struct DialogRun {
  int32_t result = -2;     // what ShowConfigForm returned
  bool appeared = false;   // the dialog was found by its caption
};

// Runs ShowConfigForm(owner) on the calling thread while `user` acts on a helper thread. A
// dialog or picker the user leaves open is cancelled afterwards so that the run always ends.
DialogRun RunConfigDialog(VqShowConfigFormFn show, HWND owner, const DialogUser& user);
