// Shows the configuration dialog of a Vorquill.dll so that a picture can be taken of it.
//   show_config_form.exe DLL RECT_FILE STOP_FILE
// Once the dialog is shown, its screen rectangle goes to RECT_FILE as "x y width height"; the
// dialog is cancelled once STOP_FILE exists (or after a minute).
#include <windows.h>

#include <cstdio>
#include <thread>

#include "vorquill_loader.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: show_config_form DLL RECT_FILE STOP_FILE\n");
    return 2;
  }
  VqDriver driver;
  if (VqLoadDriver(&driver, argv[1]) != VQ_LOAD_OK) {
    std::fprintf(stderr, "%s\n", driver.message);
    return 1;
  }

  const char* rectFile = argv[2];
  const char* stopFile = argv[3];
  std::thread closer([rectFile, stopFile] {
    HWND dialog = nullptr;
    for (int waited = 0; waited < 60000; waited += 50) {
      if (dialog == nullptr) {
        dialog = FindWindowA("#32770", "Frame Grabber Settings");
        RECT r;
        if (dialog != nullptr && IsWindowVisible(dialog) && GetWindowRect(dialog, &r)) {
          // Nothing gives the display's focus to Wine under a bare X server: draw the caption
          // as the focused dialog a user sees.
          SendMessageA(dialog, WM_NCACTIVATE, TRUE, 0);
          if (FILE* out = std::fopen(rectFile, "w")) {
            std::fprintf(out, "%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
            std::fclose(out);
          }
        } else {
          dialog = nullptr;
        }
      }
      if (GetFileAttributesA(stopFile) != INVALID_FILE_ATTRIBUTES) break;
      Sleep(50);
    }
    if (dialog != nullptr) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  const int32_t result = driver.ShowConfigForm(nullptr);
  closer.join();
  std::printf("ShowConfigForm returned %d\n", static_cast<int>(result));
  VqUnloadDriver(&driver);
  return result == 0 ? 0 : 1;
}
