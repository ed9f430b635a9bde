// Choosing a file with the common open-file dialog.
#include "dialog/file_picker.h"

#include <commdlg.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "dialog/file_filter.h"
#include "log/log.h"
#include "sync/srw_lock.h"

namespace {

using GetOpenFileNameFn = BOOL(WINAPI*)(OPENFILENAMEA*);

// The common-dialog library is loaded when the picker is first shown, not with the driver: a
// host that never opens the picker never pays for it (under Wine each load of it leaves a
// named mutex of the print spooler behind, so a host that loads and unloads the driver would
// leak one handle per cycle). Once loaded it stays, for the life of the process: the user
// opens the picker again and again, and releasing it at the driver's unload would mean
// FreeLibrary under the loader lock. Atomic, no lock: stored once by the first picker to load
// it (compare-and-swap), loaded by every picker on whichever dialog's thread.
std::atomic<HMODULE> g_commonDialogs{nullptr};

GetOpenFileNameFn OpenFileDialog() {
  HMODULE library = g_commonDialogs.load();
  if (library == nullptr) {
    HMODULE loaded = LoadLibraryA("comdlg32.dll");
    if (loaded == nullptr) return nullptr;
    // Two pickers shown at once: the first load is kept, the other reference given back.
    if (!g_commonDialogs.compare_exchange_strong(library, loaded)) FreeLibrary(loaded);
    else library = loaded;
  }
  return reinterpret_cast<GetOpenFileNameFn>(
      reinterpret_cast<void*>(GetProcAddress(library, "GetOpenFileNameA")));
}

// The current directory is the process's, and the picker moves it to the folder being browsed:
// the first picker to open notes it and pins the log there, the last one to close puts it back
// and unpins the log. Two dialogs on two threads may each show a picker, holding no driver lock
// while it is up: every field is written and read under `lock`, by PickerOpening and
// PickerClosed on those threads. Lock order: this lock, then the log's.
struct PickerFolder {
  SrwLock lock;
  int open = 0;                  // pickers shown now: raised by each opening, lowered by each close
  char previous[MAX_PATH] = {};  // the current directory before them: written by the first opening,
                                 // read by the last close
  bool kept = false;             // `previous` holds it; written and read with it
};

PickerFolder g_pickerFolder;

void PickerOpening() {
  std::lock_guard hold(g_pickerFolder.lock);
  if (g_pickerFolder.open++ == 0) {
    const DWORD length = GetCurrentDirectoryA(sizeof g_pickerFolder.previous,
                                              g_pickerFolder.previous);
    g_pickerFolder.kept = length > 0 && length < sizeof g_pickerFolder.previous;
    PinLogFolder();
  }
}

void PickerClosed() {
  std::lock_guard hold(g_pickerFolder.lock);
  if (--g_pickerFolder.open == 0) {
    // Restored before the unpin, so that no line goes to the folder last browsed.
    if (g_pickerFolder.kept) SetCurrentDirectoryA(g_pickerFolder.previous);
    UnpinLogFolder();
  }
}

}  // namespace

int32_t PickFile(const char* title, HWND owner, char* out, size_t outBytes, uint32_t flags) {
  char filter[kFileFilterBytes];
  BuildFileFilter(filter, flags);
  // Larger than any buffer of ours: a longer path is seen whole and refused, never cut.
  char fileName[512] = {};
  char fileTitle[512] = {};

  OPENFILENAMEA dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = fileName;
  dialog.nMaxFile = sizeof fileName;
  dialog.lpstrFileTitle = fileTitle;
  dialog.nMaxFileTitle = sizeof fileTitle;
  dialog.lpstrTitle = (title != nullptr && title[0] != '\0') ? title : "Select File";
  dialog.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  // The dialog may leave the process in the chosen file's folder (OFN_NOCHANGEDIR does not
  // hold for the open dialog), and the host's current directory is where the log goes.
  const GetOpenFileNameFn openFileDialog = OpenFileDialog();
  if (openFileDialog == nullptr) return 0;
  PickerOpening();
  const BOOL chosen = openFileDialog(&dialog);
  PickerClosed();
  if (!chosen) return 0;

  const size_t bytes = std::strlen(fileName) + 1;
  if (bytes > outBytes) return 0;
  std::memcpy(out, fileName, bytes);
  return 1;
}
