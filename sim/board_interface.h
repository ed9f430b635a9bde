// The vendor interface as this board speaks it: statuses, the objects and parameter
// identifiers it understands, the signal record and the callback, and every entry it exports.
#pragma once

#include <cstdint>

#ifdef _WIN32
#define MC_API __stdcall
#else
#define MC_API
#endif

// Statuses. 0 is success; every failure is a distinct negative value.
constexpr int32_t kMcOk = 0;
constexpr int32_t kMcNotOpen = -1;          // driver not open
constexpr int32_t kMcNoSuchObject = -2;     // unknown or deleted handle, unknown object name
constexpr int32_t kMcNoSuchParameter = -3;  // parameter not known for this object
constexpr int32_t kMcBadValue = -4;         // value, pointer or camera file refused
constexpr int32_t kMcWrongState = -5;       // call not valid in the board's present state
constexpr int32_t kMcNotSupported = -6;     // entry exists but this board does not implement it
constexpr int32_t kMcInjectedFault = -7;    // failure asked for through SimSetOption
constexpr int32_t kMcOutOfResources = -8;   // the board itself ran out of memory
constexpr int32_t kMcNoAnswer = -9;         // the board stopped answering (StopAnsweringAfter)

// Objects.
constexpr uint32_t kMcBoardObject = 0x20000000;  // the board itself, always present
constexpr int32_t kMcBufferModel = 0x4FFFFFFF;   // McCreate model of a buffer object
constexpr const char* kMcChannelName = "VALUE_M";  // the one channel McCreateNm knows

// Board parameters.
constexpr int32_t kMcBoardName = 0xC000;  // text, read only

// Channel parameters.
constexpr int32_t kMcSetup = 0;                    // integer, stored and read back
constexpr int32_t kMcCameraFile = 0x2C000;         // text: camera file to configure from
constexpr int32_t kMcAttachBuffer = 0x30000;       // + i: buffer object in slot i
constexpr int32_t kMcAttachSlots = 64;             // slots 0x30000 .. 0x3003F
constexpr int32_t kMcAcquisitionMode = 0x34000;    // 1 normal; writing 2 aborts the sequence
constexpr int32_t kMcChannelState = 0x3C000;       // 1 idle, 2 grabbing
constexpr int32_t kMcGrabCount = 0x5C000;          // frames per sequence; -1 until stopped
constexpr int32_t kMcSignalEnable = 0x60000;       // 3 enables the frame signals
constexpr int32_t kMcBytesPerPixel = 0x81C000;     // read only
constexpr int32_t kMcFrameWidth = 0x82C000;        // read only
constexpr int32_t kMcFrameHeight = 0x830000;       // read only

// Buffer object parameters.
constexpr int32_t kMcBufferSize = 0x6C000;     // bytes
constexpr int32_t kMcBufferAddress = 0x70000;  // where frames are written; never 0
constexpr int32_t kMcBufferWidth = 0x74000;    // pixels per line
constexpr int32_t kMcBufferUser = 0x80000;     // any value, read back unchanged

// Channel states.
constexpr int32_t kMcStateIdle = 1;
constexpr int32_t kMcStateGrabbing = 2;

// Values of 0x34000 and 0x60000.
constexpr int32_t kMcAcquisitionStart = 1;
constexpr int32_t kMcAcquisitionAbort = 2;
constexpr int32_t kMcSignalEnableValue = 3;

// Signal codes. 2 says that a buffer object has received a frame; the others are only sent
// when the ExtraSignals option asks for them.
constexpr int32_t kMcSignalFrameStart = 1;
constexpr int32_t kMcSignalFrameDone = 2;
constexpr int32_t kMcSignalFrameEnd = 3;

// What the callback receives: five 32-bit fields.
struct McSignalInfo {
  uint32_t context;     // the context given to McRegisterCallback
  uint32_t instance;    // the channel
  int32_t signal;       // signal code
  uint32_t signalInfo;  // the buffer object concerned
  uint32_t spare;       // always 0
};
static_assert(sizeof(McSignalInfo) == 20, "the record is five 32-bit fields");

typedef void(MC_API* McCallback)(McSignalInfo* info);

extern "C" {
// The entries a driver calls.
int32_t MC_API McOpenDriver(void* reserved);
int32_t MC_API McCloseDriver(void);
int32_t MC_API McCreate(int32_t model, uint32_t* handle);
int32_t MC_API McCreateNm(const char* name, uint32_t* handle);
int32_t MC_API McDelete(uint32_t handle);
int32_t MC_API McStartAcq(void);
int32_t MC_API McStopAcq(void);
int32_t MC_API McSetParamInt(uint32_t handle, int32_t param, int32_t value);
int32_t MC_API McSetParamStr(uint32_t handle, int32_t param, const char* text);
int32_t MC_API McSetParamInst(uint32_t handle, int32_t param, uint32_t value);
int32_t MC_API McGetParamInt(uint32_t handle, int32_t param, int32_t* value);
int32_t MC_API McGetParamStr(uint32_t handle, int32_t param, char* text, int32_t capacity);
int32_t MC_API McRegisterCallback(uint32_t handle, McCallback callback, uint32_t context);

// Entries this board exports but does not implement: each answers kMcNotSupported.
int32_t MC_API McSetParamNmInt(uint32_t handle, const char* name, int32_t value);
int32_t MC_API McSetParamNmStr(uint32_t handle, const char* name, const char* text);
int32_t MC_API McSetParamNmFloat(uint32_t handle, const char* name, double value);
int32_t MC_API McSetParamNmInst(uint32_t handle, const char* name, uint32_t value);
int32_t MC_API McGetParamNmInt(uint32_t handle, const char* name, int32_t* value);
int32_t MC_API McGetParamNmStr(uint32_t handle, const char* name, char* text, int32_t capacity);
int32_t MC_API McGetParamNmFloat(uint32_t handle, const char* name, double* value);
int32_t MC_API McGetParamNmInst(uint32_t handle, const char* name, uint32_t* value);
int32_t MC_API McSetParamFloat(uint32_t handle, int32_t param, double value);
int32_t MC_API McGetParamFloat(uint32_t handle, int32_t param, double* value);
int32_t MC_API McGetParamInst(uint32_t handle, int32_t param, uint32_t* value);
int32_t MC_API McWaitSignal(uint32_t handle, int32_t signal, uint32_t timeoutMs, McSignalInfo* info);
int32_t MC_API McGetSignalInfo(uint32_t handle, int32_t signal, McSignalInfo* info);
}
