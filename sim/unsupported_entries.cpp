// Entries a driver looks up but this board does not implement: each answers kMcNotSupported
// (or kMcNotOpen before McOpenDriver, like every entry) and writes nothing.
#include <cstdio>
#include <string>

#include "board_interface.h"
#include "board_state.h"
#include "journal.h"
#include "replay.h"

namespace {

// The lock is held from reading driverOpen until the line is journaled, so the status returned,
// the status logged and the driver's state agree. The arguments come as finished strings, built
// before this body runs.
int32_t Unsupported(const char* entry, std::initializer_list<std::string> args) {
  std::lock_guard hold(g_board.lock);
  const int32_t status = g_board.driverOpen ? kMcNotSupported : kMcNotOpen;
  std::string line = std::string(entry) + "(";
  // Puts the comma before each argument but the first, giving lines of the form entry(a, b) ->
  // status.
  bool first = true;
  for (const std::string& arg : args) {
    line += (first ? "" : ", ") + arg;
    first = false;
  }
  JournalAdd(line + ") -> " + std::to_string(status));
  return status;
}

// Takes the lock for the lookup alone and releases it on return, so it must not be called by code
// already holding it.
std::string Name(uint32_t handle) {
  std::lock_guard hold(g_board.lock);
  return HandleName(handle);
}

// Six significant digits at most: 0.5 stays 0.5 and 1234567 becomes 1.23457e+06, well within the
// 32 bytes.
std::string Float(double value) {
  char text[32];
  snprintf(text, sizeof text, "%g", value);
  return text;
}

// Accepts a pointer of any object type, so number, text and structure outputs share one helper.
std::string Out(const void* pointer) { return JournalOut(pointer, false, ""); }

ReplayArg H(uint32_t handle) { return {ReplayArg::kHandle, handle}; }
ReplayArg T(const char* text) {
  ReplayArg arg{ReplayArg::kText};
  arg.text = text;
  return arg;
}
ReplayArg F(double value) {
  ReplayArg arg{ReplayArg::kFloat};
  arg.number = value;
  return arg;
}
ReplayArg O(ReplayArg::Kind kind, void* out, int32_t capacity = 0) {
  ReplayArg arg{kind};
  arg.out = out;
  arg.capacity = capacity;
  return arg;
}

}  // namespace

// Handle names are formatted before Unsupported takes the lock (SRW locks do not nest).
#define MC_UNSUPPORTED(entry, ...) return Unsupported(entry, {__VA_ARGS__});

extern "C" {

int32_t MC_API McSetParamNmInt(uint32_t handle, const char* name, int32_t value) {
  if (ReplayActive()) return ReplayCall("McSetParamNmInt", {H(handle), T(name), {ReplayArg::kInteger, static_cast<uint32_t>(value)}});
  MC_UNSUPPORTED("McSetParamNmInt", Name(handle), JournalQuote(name), std::to_string(value))
}
int32_t MC_API McSetParamNmStr(uint32_t handle, const char* name, const char* text) {
  if (ReplayActive()) return ReplayCall("McSetParamNmStr", {H(handle), T(name), T(text)});
  MC_UNSUPPORTED("McSetParamNmStr", Name(handle), JournalQuote(name), JournalQuote(text))
}
int32_t MC_API McSetParamNmFloat(uint32_t handle, const char* name, double value) {
  if (ReplayActive()) return ReplayCall("McSetParamNmFloat", {H(handle), T(name), F(value)});
  MC_UNSUPPORTED("McSetParamNmFloat", Name(handle), JournalQuote(name), Float(value))
}
int32_t MC_API McSetParamNmInst(uint32_t handle, const char* name, uint32_t value) {
  if (ReplayActive()) return ReplayCall("McSetParamNmInst", {H(handle), T(name), {ReplayArg::kAddress, value}});
  MC_UNSUPPORTED("McSetParamNmInst", Name(handle), JournalQuote(name), JournalAddress(value))
}
int32_t MC_API McGetParamNmInt(uint32_t handle, const char* name, int32_t* value) {
  if (ReplayActive()) return ReplayCall("McGetParamNmInt", {H(handle), T(name), O(ReplayArg::kOutInteger, value)});
  MC_UNSUPPORTED("McGetParamNmInt", Name(handle), JournalQuote(name), Out(value))
}
int32_t MC_API McGetParamNmStr(uint32_t handle, const char* name, char* text, int32_t capacity) {
  if (ReplayActive()) return ReplayCall("McGetParamNmStr", {H(handle), T(name), O(ReplayArg::kOutText, text, capacity), {ReplayArg::kInteger, static_cast<uint32_t>(capacity)}});
  MC_UNSUPPORTED("McGetParamNmStr", Name(handle), JournalQuote(name), Out(text), std::to_string(capacity))
}
int32_t MC_API McGetParamNmFloat(uint32_t handle, const char* name, double* value) {
  if (ReplayActive()) return ReplayCall("McGetParamNmFloat", {H(handle), T(name), O(ReplayArg::kOutFloat, value)});
  MC_UNSUPPORTED("McGetParamNmFloat", Name(handle), JournalQuote(name), Out(value))
}
int32_t MC_API McGetParamNmInst(uint32_t handle, const char* name, uint32_t* value) {
  if (ReplayActive()) return ReplayCall("McGetParamNmInst", {H(handle), T(name), O(ReplayArg::kOutAddress, value)});
  MC_UNSUPPORTED("McGetParamNmInst", Name(handle), JournalQuote(name), Out(value))
}
int32_t MC_API McSetParamFloat(uint32_t handle, int32_t param, double value) {
  if (ReplayActive()) return ReplayCall("McSetParamFloat", {H(handle), {ReplayArg::kIdentifier, static_cast<uint32_t>(param)}, F(value)});
  MC_UNSUPPORTED("McSetParamFloat", Name(handle), JournalHex(param), Float(value))
}
int32_t MC_API McGetParamFloat(uint32_t handle, int32_t param, double* value) {
  if (ReplayActive()) return ReplayCall("McGetParamFloat", {H(handle), {ReplayArg::kIdentifier, static_cast<uint32_t>(param)}, O(ReplayArg::kOutFloat, value)});
  MC_UNSUPPORTED("McGetParamFloat", Name(handle), JournalHex(param), Out(value))
}
int32_t MC_API McGetParamInst(uint32_t handle, int32_t param, uint32_t* value) {
  if (ReplayActive()) return ReplayCall("McGetParamInst", {H(handle), {ReplayArg::kIdentifier, static_cast<uint32_t>(param)}, O(ReplayArg::kOutAddress, value)});
  MC_UNSUPPORTED("McGetParamInst", Name(handle), JournalHex(param), Out(value))
}
int32_t MC_API McWaitSignal(uint32_t handle, int32_t signal, uint32_t timeoutMs, McSignalInfo* info) {
  if (ReplayActive()) return ReplayCall("McWaitSignal", {H(handle), {ReplayArg::kInteger, static_cast<uint32_t>(signal)}, {ReplayArg::kUnsigned, timeoutMs}, O(ReplayArg::kOutRecord, info)});
  MC_UNSUPPORTED("McWaitSignal", Name(handle), std::to_string(signal), std::to_string(timeoutMs), Out(info))
}
int32_t MC_API McGetSignalInfo(uint32_t handle, int32_t signal, McSignalInfo* info) {
  if (ReplayActive()) return ReplayCall("McGetSignalInfo", {H(handle), {ReplayArg::kInteger, static_cast<uint32_t>(signal)}, O(ReplayArg::kOutRecord, info)});
  MC_UNSUPPORTED("McGetSignalInfo", Name(handle), std::to_string(signal), Out(info))
}

}  // extern "C"
