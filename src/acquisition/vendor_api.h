// The vendor acquisition library, as this driver uses it: loaded at run time by its file name,
// every entry resolved by its decorated name into one table.
#pragma once

#include <windows.h>

#include <cstdint>

// The library's file name, as the driver loads it and names it when it is missing.
inline constexpr char kVendorLibraryFile[] = "multicam.dll";

using McStatus = int32_t;  // 0 is success
using McHandle = uint32_t; // channel and buffer objects

// The record the library hands its callback: five 32-bit fields.
struct McSignalInfo {
  uint32_t context;     // the context given at registration
  uint32_t instance;    // the channel
  int32_t signal;       // signal code; 2 = a buffer object received a frame
  uint32_t signalInfo;  // handle of the object concerned (the filled buffer object)
  uint32_t spare;
};

using McCallback = void(__stdcall*)(McSignalInfo* info);

// Every entry the driver resolves, listed once: CALLED(name, argument bytes, parameters) for the
// entries it calls, each returning a status; FOUND(name, argument bytes) for those only looked
// up, never called, and stored as found, present or not. The list builds the table below and
// the binding's names ("_Name@argument bytes", as __stdcall decorates them).
#define VQ_VENDOR_ENTRIES(CALLED, FOUND)                                                   \
  CALLED(McOpenDriver, 4, (const void* reserved)) /* opens the vendor driver */           \
  CALLED(McCloseDriver, 0, ()) /* closes it */                                              \
  CALLED(McCreate, 8, (int32_t model, McHandle* object)) /* an object of a model */         \
  CALLED(McCreateNm, 8, (const char* name, McHandle* object)) /* an object by name */       \
  CALLED(McDelete, 4, (McHandle object))                                                    \
  CALLED(McStartAcq, 0, ()) /* starts acquisition */                                        \
  CALLED(McStopAcq, 0, ()) /* stops it; no callback runs after it returns */                \
  CALLED(McSetParamInt, 12, (McHandle object, int32_t param, int32_t value))                \
  CALLED(McSetParamStr, 12, (McHandle object, int32_t param, const char* value))            \
  CALLED(McSetParamInst, 12, (McHandle object, int32_t param, uintptr_t instance))          \
  CALLED(McGetParamInt, 12, (McHandle object, int32_t param, int32_t* value))               \
  CALLED(McGetParamStr, 16, (McHandle object, int32_t param, char* value, int32_t capacity)) \
  CALLED(McRegisterCallback, 12, (McHandle object, McCallback callback, void* context))     \
  FOUND(McSetParamNmInt, 12)                                                                \
  FOUND(McSetParamNmStr, 12)                                                                \
  FOUND(McSetParamNmFloat, 16)                                                              \
  FOUND(McSetParamNmInst, 12)                                                               \
  FOUND(McGetParamNmInt, 12)                                                                \
  FOUND(McGetParamNmStr, 16)                                                                \
  FOUND(McGetParamNmFloat, 12)                                                              \
  FOUND(McGetParamNmInst, 12)                                                               \
  FOUND(McSetParamFloat, 16)                                                                \
  FOUND(McGetParamFloat, 12)                                                                \
  FOUND(McGetParamInst, 12)                                                                 \
  FOUND(McWaitSignal, 16)                                                                   \
  FOUND(McGetSignalInfo, 12)

// The resolved entries of the vendor library, one slot per entry of the list.
struct VendorApi {
#define VQ_CALLED_SLOT(name, bytes, parameters) McStatus(__stdcall* name) parameters;
#define VQ_FOUND_SLOT(name, bytes) FARPROC name;
  VQ_VENDOR_ENTRIES(VQ_CALLED_SLOT, VQ_FOUND_SLOT)
#undef VQ_CALLED_SLOT
#undef VQ_FOUND_SLOT
};

// Loads the library unless already held and resolves every entry. Leaves everything
// unchanged when the library cannot be loaded.
void BindVendorLibrary();

// True when the library is loaded and every entry the driver calls was found. When false and
// `missing` is given, it receives the name of the first entry that was not (or the library).
bool VendorLibraryBound(const char** missing = nullptr);

// Unloads the library and clears the table.
void UnbindVendorLibrary();
