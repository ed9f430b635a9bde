/*
 * vorquill_loader.h - loads Vorquill.dll by path and resolves its sixteen exports.
 *
 * Header only, plain C (C89 and later) and C++ (C++98 and later); needs nothing but
 * <windows.h>, which vorquill.h includes. Every function is static, so any number of
 * translation units may include it.
 *
 *   VqDriver driver;
 *   if (VqLoadDriver(&driver, "C:\\apps\\Vorquill.dll") != VQ_LOAD_OK) {
 *     fprintf(stderr, "%s\n", driver.message);       (why, in words)
 *     return 1;
 *   }
 *   if (driver.OpenDriver() == 0) {
 *     ...
 *     driver.CloseDriver();
 *   }
 *   VqUnloadDriver(&driver);
 *
 * VqLoadDriver loads the DLL with LoadLibraryA (no system message box on failure) and looks up
 * each export by its undecorated name; VqLoadDriverW takes the path in UTF-16 (LoadLibraryW). It succeeds only when all sixteen resolve; otherwise it
 * unloads the DLL again and says what went wrong in `message`.
 *
 * VQ_DRIVER_EXPORTS is the one list of the exports: name, pointer type and ordinal, in ordinal
 * order. Expand it with a macro of three arguments to generate code for each export.
 */
#ifndef VORQUILL_LOADER_H
#define VORQUILL_LOADER_H

#include "vorquill.h"

#define VQ_DRIVER_EXPORTS(X)                  \
  X(ASyncAbort, VqGrabFn, 1)                  \
  X(ASyncCapture, VqGrabFn, 2)                \
  X(ASyncStatus, VqASyncStatusFn, 3)          \
  X(CloseDriver, VqCloseDriverFn, 4)          \
  X(DeviceError, VqDeviceErrorFn, 5)          \
  X(DeviceReady, VqDeviceReadyFn, 6)          \
  X(DllMain, VqDllMainFn, 7)                  \
  X(GetDeviceName, VqTextQueryFn, 8)          \
  X(GetDriverName, VqTextQueryFn, 9)          \
  X(GetDriverProvider, VqTextQueryFn, 10)     \
  X(GetDriverVersion, VqTextQueryFn, 11)      \
  X(GetFrameInfo, VqGetFrameInfoFn, 12)       \
  X(OpenDriver, VqOpenDriverFn, 13)           \
  X(ReadFrame, VqReadFrameFn, 14)             \
  X(ShowConfigForm, VqShowConfigFormFn, 15)   \
  X(Snapshot, VqGrabFn, 16)

#define VQ_DRIVER_EXPORT_COUNT 16

/* Results of VqLoadDriver. */
#define VQ_LOAD_OK 0             /* loaded, every export resolved */
#define VQ_LOAD_NOT_LOADED 1     /* the load failed: `system_error` and `message` say why */
#define VQ_LOAD_EXPORT_MISSING 2 /* the DLL loaded but is not the driver: `message` names the
                                    missing exports; the DLL is unloaded again */

#define VQ_LOADER_MESSAGE_SIZE 1024

typedef struct VqDriver {
  HMODULE module; /* the loaded DLL; NULL when not loaded */
#define VQ_DRIVER_FIELD_(name, type, ordinal) type name;
  VQ_DRIVER_EXPORTS(VQ_DRIVER_FIELD_)
#undef VQ_DRIVER_FIELD_
  /* DllMain is resolved so that a DLL without it is refused; a host never calls it. */
  DWORD system_error;                   /* GetLastError of a failed load, else 0 */
  int missing_count;                    /* exports that did not resolve */
  char message[VQ_LOADER_MESSAGE_SIZE]; /* the failure in words; empty after VQ_LOAD_OK */
} VqDriver;

#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 199901L)
#define VQ_LOADER_FN static inline
#else
#define VQ_LOADER_FN static __inline
#endif

/* Function pointers from GetProcAddress go through the generic `void (*)(void)`, which every
   compiler accepts as a cast to any other function pointer type (-Wcast-function-type too). */
#ifdef __cplusplus
#define VQ_LOADER_PROC_(type, proc) reinterpret_cast<type>(reinterpret_cast<void (*)(void)>(proc))
#else
#define VQ_LOADER_PROC_(type, proc) ((type)(void (*)(void))(proc))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The export's name for ordinal 1 to 16, NULL for any other number. */
VQ_LOADER_FN const char* VqDriverExportName(int ordinal) {
#define VQ_DRIVER_NAME_CASE_(name, type, number) \
  case number:                                   \
    return #name;
  switch (ordinal) {
    VQ_DRIVER_EXPORTS(VQ_DRIVER_NAME_CASE_)
    default:
      return NULL;
  }
#undef VQ_DRIVER_NAME_CASE_
}

/* Appends `text` to the message, cutting it at the message's end. */
VQ_LOADER_FN void VqLoaderAppend_(VqDriver* driver, const char* text) {
  size_t used = 0;
  while (used < VQ_LOADER_MESSAGE_SIZE - 1 && driver->message[used] != '\0') ++used;
  while (used < VQ_LOADER_MESSAGE_SIZE - 1 && *text != '\0') driver->message[used++] = *text++;
  driver->message[used] = '\0';
}

VQ_LOADER_FN void VqLoaderAppendNumber_(VqDriver* driver, unsigned long value) {
  char digits[24];
  int at = (int)sizeof digits - 1;
  digits[at] = '\0';
  do {
    digits[--at] = (char)('0' + value % 10);
    value /= 10;
  } while (value != 0 && at > 0);
  VqLoaderAppend_(driver, digits + at);
}

/* The system's text for `code`. Its inserts ("%1", "%2!s!") would reach the reader unfilled:
   each one becomes `file` instead, the file the system was asked to load. */
VQ_LOADER_FN void VqLoaderAppendSystemText_(VqDriver* driver, DWORD code, const char* file) {
  char text[512];
  char piece[2];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL,
                                code, 0, text, (DWORD)sizeof text, NULL);
  DWORD i = 0;
  if (length >= sizeof text) length = 0;
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                        text[length - 1] == ' ' || text[length - 1] == '.')) {
    --length;
  }
  if (length == 0) {
    VqLoaderAppend_(driver, "no text for this error");
    return;
  }
  piece[1] = '\0';
  while (i < length) {
    if (text[i] == '%' && i + 1 < length && text[i + 1] >= '1' && text[i + 1] <= '9') {
      ++i;
      while (i < length && text[i] >= '0' && text[i] <= '9') ++i;
      if (i < length && text[i] == '!') {
        ++i;
        while (i < length && text[i] != '!') ++i;
        if (i < length) ++i;
      }
      VqLoaderAppend_(driver, file);
      continue;
    }
    piece[0] = text[i++];
    VqLoaderAppend_(driver, piece);
  }
}

/* The last part of a path: what the system's texts mean by their file insert. */
VQ_LOADER_FN const char* VqLoaderFileName_(const char* path) {
  const char* name = path;
  for (; *path != '\0'; ++path) {
    if (*path == '\\' || *path == '/' || *path == ':') name = path + 1;
  }
  return name;
}

VQ_LOADER_FN void VqLoaderClear_(VqDriver* driver) {
  size_t i;
  unsigned char* bytes = (unsigned char*)driver;
  for (i = 0; i < sizeof *driver; ++i) bytes[i] = 0;
}

/* Unloads the DLL (FreeLibrary) and clears `driver`; safe on a driver that is not loaded.
   Call the driver's CloseDriver first: unloading does not close it. */
VQ_LOADER_FN void VqUnloadDriver(VqDriver* driver) {
  if (driver->module != NULL) FreeLibrary(driver->module);
  VqLoaderClear_(driver);
}

/* Fills `driver` from `module` just loaded from `path` (NULL when the load failed with
   `error`): the exports, or the failure in words. */
VQ_LOADER_FN int VqLoaderResolve_(VqDriver* driver, HMODULE module, DWORD error, const char* path) {
  driver->module = module;
  driver->system_error = module == NULL ? error : 0;
  if (driver->module == NULL) {
    VqLoaderAppend_(driver, "cannot load the driver ");
    VqLoaderAppend_(driver, path);
    VqLoaderAppend_(driver, " (error ");
    VqLoaderAppendNumber_(driver, (unsigned long)driver->system_error);
    VqLoaderAppend_(driver, ": ");
    VqLoaderAppendSystemText_(driver, driver->system_error, VqLoaderFileName_(path));
    VqLoaderAppend_(driver, ")");
    return VQ_LOAD_NOT_LOADED;
  }
#define VQ_DRIVER_RESOLVE_(name, type, ordinal)                                     \
  driver->name = VQ_LOADER_PROC_(type, GetProcAddress(driver->module, #name));      \
  if (driver->name == NULL) {                                                       \
    VqLoaderAppend_(driver, driver->missing_count == 0 ? "" : ", ");                \
    VqLoaderAppend_(driver, #name);                                                 \
    ++driver->missing_count;                                                        \
  }
  VQ_DRIVER_EXPORTS(VQ_DRIVER_RESOLVE_)
#undef VQ_DRIVER_RESOLVE_
  if (driver->missing_count > 0) {
    char names[VQ_LOADER_MESSAGE_SIZE];
    int missing = driver->missing_count;
    size_t i;
    for (i = 0; i < sizeof names; ++i) names[i] = driver->message[i];
    FreeLibrary(driver->module);
    VqLoaderClear_(driver);
    driver->missing_count = missing;
    VqLoaderAppend_(driver, path);
    VqLoaderAppend_(driver, missing == 1 ? " is not the driver: export missing: "
                                         : " is not the driver: exports missing: ");
    VqLoaderAppend_(driver, names);
    return VQ_LOAD_EXPORT_MISSING;
  }
  return VQ_LOAD_OK;
}

/* The bytes a buffer must hold for the next ReadFrame: VQ_FRAME_BUFFER_BYTES of what
   GetFrameInfo reports now, 0 when the driver is closed. Call it after OpenDriver and again
   after every ShowConfigForm (whose OK may change the frame size), and size the buffer from
   it: being a GetFrameInfo call, it also lets ReadFrame write again after such a change. */
VQ_LOADER_FN size_t VqReadFrameBytes(const VqDriver* driver) {
  int32_t width = 0, height = 0, bit_depth = 0, frame_depth = 0;
  driver->GetFrameInfo(&width, &height, &bit_depth, &frame_depth);
  if (width <= 0 || height <= 0 || bit_depth <= 0) return 0;
  return VQ_FRAME_BUFFER_BYTES(width, height, bit_depth);
}

/* Loads the DLL at `path` and fills `driver` (see the top of this header). */
VQ_LOADER_FN int VqLoadDriver(VqDriver* driver, const char* path) {
  UINT previous_mode;
  HMODULE module;
  DWORD error;
  VqLoaderClear_(driver);
  if (path == NULL) path = "";
  /* The caller reports the failure; no "cannot find the DLL" box from the system. */
  previous_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  module = LoadLibraryA(path);
  error = GetLastError();
  SetErrorMode(previous_mode);
  return VqLoaderResolve_(driver, module, error, path);
}

/* As VqLoadDriver, for a path in UTF-16: folders named in any script, and paths longer than
   the ANSI functions take where the system allows them. `message` gives the path in the
   system's code page. */
VQ_LOADER_FN int VqLoadDriverW(VqDriver* driver, const wchar_t* path) {
  UINT previous_mode;
  HMODULE module;
  DWORD error;
  char text[VQ_LOADER_MESSAGE_SIZE / 2];
  VqLoaderClear_(driver);
  if (path == NULL) path = L"";
  previous_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  module = LoadLibraryW(path);
  error = GetLastError();
  SetErrorMode(previous_mode);
  if (WideCharToMultiByte(CP_ACP, 0, path, -1, text, (int)sizeof text, NULL, NULL) == 0) text[0] = '\0';
  return VqLoaderResolve_(driver, module, error, text);
}

#ifdef __cplusplus
}
#endif

#endif /* VORQUILL_LOADER_H */
