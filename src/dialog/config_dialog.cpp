// ShowConfigForm and its dialog.
#include "dialog/config_dialog.h"

#include "acquisition/channel.h"
#include "config/settings.h"
#include "dialog/file_filter.h"
#include "dialog/file_picker.h"
#include "driver/driver_lock.h"
#include "driver/driver_state.h"
#include "log/log.h"
#include "resources/resource_ids.h"

namespace {

// Each dialog reads the camera file control and takes the picker's path into an edit buffer
// of its own: two dialogs shown at once from two threads share none.
using EditBuffer = char[256];

// Runs once the user has chosen OK, under the driver lock (the channel may be restarted and the
// settings are shared with OpenDriver); the dialog holds no lock while it waits for the user.
void AcceptSettings(HWND window) {
  EditBuffer text = {};
  GetDlgItemTextA(window, IDC_CAMERA_FILE, text, sizeof text);
  std::lock_guard hold(g_driverLock);
  SetCameraFile(text);
  SetLoggingFlag(IsDlgButtonChecked(window, IDC_LOG_ON) == BST_CHECKED ? 1 : 0);
  // What the user accepts replaces what the file held, even a value the open could not use.
  AdoptSettingsInMemory();
  SaveSettings();
  // The new camera file takes effect at once. A failed restart closes the driver: DeviceReady
  // and DeviceError say so, and the dialog still ends with OK's result.
  if (DriverIsOpen()) RestartChannel();
}

void SelectCameraFile(HWND window) {
  EditBuffer path = {};
  if (PickFile("Select Camera File", window, path, sizeof path, kFilterCamera) == 1)
    SetDlgItemTextA(window, IDC_CAMERA_FILE, path);
}

}  // namespace

INT_PTR CALLBACK ConfigDialogProc(HWND window, UINT message, WPARAM first, LPARAM /*second*/) {
  switch (message) {
    case WM_INITDIALOG: {
      std::lock_guard hold(g_driverLock);  // an OpenDriver on another thread may be reading the settings anew
      SetDlgItemTextA(window, IDC_CAMERA_FILE, g_cameraFile);
      // Only exactly 1 shows as on, although any nonzero flag writes lines.
      CheckDlgButton(window, IDC_LOG_ON, LoggingFlag() == 1 ? BST_CHECKED : BST_UNCHECKED);
      return 1;
    }
    case WM_COMMAND:
      // The whole parameter: a click carries notification code 0 in its upper half.
      switch (first) {
        case IDOK:
          AcceptSettings(window);
          EndDialog(window, 1);
          return 1;
        case IDCANCEL:
          EndDialog(window, 0);
          return 1;
        case IDC_SELECT_CAMERA:
          SelectCameraFile(window);
          return 1;
        default:
          return 0;
      }
    default:
      return 0;
  }
}

extern "C" int32_t VQ_CALL ShowConfigForm(HWND owner) {
  // Before the first open nothing has read the file yet: show what it holds, not the start
  // values, so that OK without a change keeps the user's settings.
  {
    std::lock_guard hold(g_driverLock);  // as OpenDriver, which reads them too
    ReadSettingsOnce();
  }
  return static_cast<int32_t>(
      DialogBoxParamA(g_driver.module, "FrameGrabberConfig", owner, ConfigDialogProc, 0));
}
