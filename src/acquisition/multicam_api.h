// The vendor acquisition library "multicam.dll", as this driver uses it: loaded at run time,
// every entry resolved by its decorated name into one table.
#pragma once

#include <windows.h>

#include <cstdint>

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

struct MultiCamApi {
  // Entries the driver calls. Each returns a status.
  McStatus(__stdcall* McOpenDriver)(const void* reserved);         // opens the vendor driver
  McStatus(__stdcall* McCloseDriver)();                            // closes it
  McStatus(__stdcall* McCreate)(int32_t model, McHandle* object);  // creates an object of a model
  McStatus(__stdcall* McCreateNm)(const char* name, McHandle* object);  // creates by name
  McStatus(__stdcall* McDelete)(McHandle object);                   // deletes an object
  McStatus(__stdcall* McStartAcq)();                                // starts acquisition
  McStatus(__stdcall* McStopAcq)();   // stops it; no callback runs after it returns
  McStatus(__stdcall* McSetParamInt)(McHandle object, int32_t param, int32_t value);
  McStatus(__stdcall* McSetParamStr)(McHandle object, int32_t param, const char* value);
  McStatus(__stdcall* McSetParamInst)(McHandle object, int32_t param, uintptr_t instance);
  McStatus(__stdcall* McGetParamInt)(McHandle object, int32_t param, int32_t* value);
  McStatus(__stdcall* McGetParamStr)(McHandle object, int32_t param, char* value, int32_t capacity);
  McStatus(__stdcall* McRegisterCallback)(McHandle object, McCallback callback, void* context);

  // Entries only looked up, never called: stored as found, present or not.
  FARPROC McSetParamNmInt;
  FARPROC McSetParamNmStr;
  FARPROC McSetParamNmFloat;
  FARPROC McSetParamNmInst;
  FARPROC McGetParamNmInt;
  FARPROC McGetParamNmStr;
  FARPROC McGetParamNmFloat;
  FARPROC McGetParamNmInst;
  FARPROC McSetParamFloat;
  FARPROC McGetParamFloat;
  FARPROC McGetParamInst;
  FARPROC McWaitSignal;
  FARPROC McGetSignalInfo;
};

// Loads "multicam.dll" unless already held and resolves every entry. Leaves everything
// unchanged when the library cannot be loaded.
void BindMultiCam();

// True when the library is loaded and every entry the driver calls was found. When false and
// `missing` is given, it receives the name of the first entry that was not (or the library).
bool MultiCamBound(const char** missing = nullptr);

// Unloads the library and clears the table.
void UnbindMultiCam();
