/*
 * Drives a modal dialog from outside the thread that runs it. RunConfigDialog starts a helper
 * thread and then blocks in the show function; the helper polls for the window by its caption,
 * hands it to the user's callback and cancels what is left open. Texts are set by sent messages,
 * which return once handled, while clicks are posted, so callers learn a click's effect by waiting
 * for a window to appear, change or go.
 */
#include "dialog_user.h"

#include <commdlg.h>
#include <dlgs.h>

#include <cstring>
#include <thread>

#include "dialog_search.h"

namespace {

constexpr DWORD kPollMs = 20;

// The picker's file-name field: a combo box in the Explorer-style dialog, an edit otherwise.
HWND PickerNameField(HWND picker) {
  if (HWND combo = GetDlgItem(picker, cmb13)) return combo;
  return GetDlgItem(picker, edt1);
}

}  // namespace

HWND WaitForDialog(const char* caption, DWORD timeoutMs) {
  return WaitForProcessDialog(GetCurrentProcessId(), caption, timeoutMs);
}

bool WaitForWindowGone(HWND window, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (IsWindow(window)) {
    // Unsigned subtraction stays right when the tick counter wraps to zero. The window is tested
    // before the time, so a timeout of 0 still gives one look.
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(kPollMs);
  }
  return true;
}

std::string ControlText(HWND dialog, int id) {
  char text[1024] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

void SetControlText(HWND dialog, int id, const std::string& text) {
  SendMessageA(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

bool IsChecked(HWND dialog, int id) {
  return SendMessageA(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Posted, not sent: a click that opens the modal picker would hold a sent call until the picker
// closed, leaving this thread unable to act on it.
void Click(HWND dialog, int id) { PostMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

bool ChooseInPicker(HWND picker, const std::string& path) {
  HWND field = PickerNameField(picker);
  if (field == nullptr) return false;
  SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
  Click(picker, IDOK);
  return WaitForWindowGone(picker);
}

bool PickCameraFile(HWND dialog, const std::string& path) {
  Click(dialog, kSelectCameraButton);
  HWND picker = WaitForDialog(kPickerCaption);
  return picker != nullptr && ChooseInPicker(picker, path);
}

std::vector<std::string> PickerFilterLabels(HWND picker) {
  std::vector<std::string> labels;
  HWND types = GetDlgItem(picker, cmb1);
  const LRESULT count = SendMessageA(types, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    char label[256] = {};
    // The length excludes the terminating zero, so a label of 255 characters fits the buffer and
    // one of 256 is skipped.
    if (SendMessageA(types, CB_GETLBTEXTLEN, i, 0) >= LRESULT{sizeof label}) continue;
    SendMessageA(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(label));
    labels.push_back(label);
  }
  return labels;
}

bool BrowsePickerTo(HWND picker, const std::string& folder) {
  HWND field = PickerNameField(picker);
  if (field == nullptr) return false;
  SendMessageA(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()));
  Click(picker, IDOK);
  std::string wanted = folder;
  if (!wanted.empty() && wanted.back() == '\\') wanted.pop_back();
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < 15000) {
    char shown[MAX_PATH] = {};
    SendMessageA(picker, CDM_GETFOLDERPATH, sizeof shown, reinterpret_cast<LPARAM>(shown));
    if (_stricmp(shown, wanted.c_str()) == 0) return true;
    Sleep(kPollMs);
  }
  return false;
}

bool CancelPicker(HWND picker) {
  Click(picker, IDCANCEL);
  return WaitForWindowGone(picker);
}

DialogRun RunConfigDialog(VqShowConfigFormFn show, HWND owner, const DialogUser& user) {
  DialogRun run;
  std::thread helper([&run, &user] {
    HWND dialog = WaitForDialog(kConfigCaption);
    run.appeared = dialog != nullptr;
    if (dialog == nullptr) return;
    user(dialog);
    // Whatever the user left open is cancelled, innermost first, so the modal loop ends.
    if (WaitForWindowGone(dialog, 5000)) return;
    if (HWND picker = WaitForDialog(kPickerCaption, 0)) {
      PostMessageA(picker, WM_COMMAND, IDCANCEL, 0);
      WaitForWindowGone(picker);
    }
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    WaitForWindowGone(dialog);
  });
  run.result = show(owner);
  // The helper holds references to run and user, so it must end before run is returned; the join
  // also makes its write to run.appeared visible here.
  helper.join();
  return run;
}
