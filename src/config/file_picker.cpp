// Choosing a file with the common open-file dialog.
#include "config/file_picker.h"

#include <commdlg.h>

#include <cstring>

#include "config/file_filter.h"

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
  char previous[MAX_PATH] = {};
  const DWORD kept = GetCurrentDirectoryA(sizeof previous, previous);
  const BOOL chosen = GetOpenFileNameA(&dialog);
  if (kept > 0 && kept < sizeof previous) SetCurrentDirectoryA(previous);
  if (!chosen) return 0;

  const size_t bytes = std::strlen(fileName) + 1;
  if (bytes > outBytes) return 0;
  std::memcpy(out, fileName, bytes);
  return 1;
}
