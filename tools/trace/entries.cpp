// The tracer's entries: each one forwards the call unchanged to the vendor's library, then
// queues one trace line with its arguments, its status and what it handed back. The callback
// the driver registers is replaced by a relay that traces each signal record and hands the
// same record on to the driver's callback.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "acquisition/vendor_api.h"
#include "cxx_runtime.h"
#include "handle_names.h"
#include "trace_file.h"
#include "trace_line.h"
#include "vendor_library.h"
#include "vorquill_version.h"

namespace {

constexpr uint32_t kAttachSlot = 0x30000;  // + i: a buffer object attached to the channel
constexpr uint32_t kAttachSlots = 64;
// What a looked-up-only entry answers when the vendor's library does not have it.
constexpr int32_t kNoSuchEntry = -1;

// The entries only looked up by the driver, with the argument lists their decoration states.
struct FoundEntries {
  // The types must match the library's entries exactly: a __stdcall function removes its own
  // arguments from the stack, so a parameter too many or of the wrong size would leave the
  // caller's stack shifted. A pointer stays null when the library lacks the entry, and VQ_FORWARD
  // tests for that.
  McStatus(__stdcall* McSetParamNmInt)(McHandle, const char*, int32_t);
  McStatus(__stdcall* McSetParamNmStr)(McHandle, const char*, const char*);
  McStatus(__stdcall* McSetParamNmFloat)(McHandle, const char*, double);
  McStatus(__stdcall* McSetParamNmInst)(McHandle, const char*, uint32_t);
  McStatus(__stdcall* McGetParamNmInt)(McHandle, const char*, int32_t*);
  McStatus(__stdcall* McGetParamNmStr)(McHandle, const char*, char*, int32_t);
  McStatus(__stdcall* McGetParamNmFloat)(McHandle, const char*, double*);
  McStatus(__stdcall* McGetParamNmInst)(McHandle, const char*, uint32_t*);
  McStatus(__stdcall* McSetParamFloat)(McHandle, int32_t, double);
  McStatus(__stdcall* McGetParamFloat)(McHandle, int32_t, double*);
  McStatus(__stdcall* McGetParamInst)(McHandle, int32_t, uint32_t*);
  McStatus(__stdcall* McWaitSignal)(McHandle, int32_t, uint32_t, McSignalInfo*);
  McStatus(__stdcall* McGetSignalInfo)(McHandle, int32_t, McSignalInfo*);
};

// State shared by the entries. DllMain and LoadVendor fill the module handles and the two pointer
// tables before the driver's load of the tracer returns; the tables do not change after that, so
// entries read them without a lock. The callback registrations do change during a run, and
// callbackLock guards them.
struct Tracer {
  HMODULE self = nullptr;
  HMODULE vendor = nullptr;
  VendorApi called{};
  FoundEntries found{};
  SRWLOCK callbackLock = SRWLOCK_INIT;
  struct Registration {
    McHandle channel;
    McCallback callback;
  } registrations[16] = {};
  McCallback lastCallback = nullptr;  // for a record naming no channel the driver registered on
};
Tracer g_tracer;

// The entries' names, as the driver looks them up, with the slot each fills.
struct EntryName {
  // In the 32-bit __stdcall form "_Name@N", where N is the size of the arguments in bytes:
  // McCreate takes an int32_t and a pointer, which gives "_McCreate@8".
  const char* name;
  void** slot;
  // True: the load fails without this entry. False: its absence is only noted, and the slot stays
  // null.
  bool called;
};
#define VQ_TRACE_CALLED(name, bytes, parameters) \
  {"_" #name "@" #bytes, reinterpret_cast<void**>(&g_tracer.called.name), true},
#define VQ_TRACE_FOUND(name, bytes) {"_" #name "@" #bytes, reinterpret_cast<void**>(&g_tracer.found.name), false},
// One list makes both the names and the slots, so they cannot drift apart. An entry added to
// VQ_VENDOR_ENTRIES needs a member of the same name in VendorApi or FoundEntries, or this table
// does not compile.
const EntryName kEntryNames[] = {VQ_VENDOR_ENTRIES(VQ_TRACE_CALLED, VQ_TRACE_FOUND)};
#undef VQ_TRACE_CALLED
#undef VQ_TRACE_FOUND

// Writes straight to the file instead of queueing, because LoadVendor calls it before the flush
// thread exists. With no trace file open the line is dropped.
void Note(const char* text) {
  TraceLine line;
  line.BeginNote(TraceMicros(), GetCurrentThreadId());
  line.Text(text);
  line.End();
  WriteLineNow(line);
}

// Loads the vendor's library and resolves every entry. False, with a note saying why, when
// the library is missing or lacks an entry the driver calls: the tracer then fails its own
// load, and the driver sees what it sees when no library is there.
bool LoadVendor() {
  char problem[MAX_PATH + 128];
  // Read first, since the settings name the trace's folder and size limit. A problem with them
  // waits in its buffer until there is a file to note it in.
  const TraceSettings settings = ReadTraceSettings(g_tracer.self, problem, sizeof problem);
  // Failing to open a trace file does not fail the load: AppendLine then drops its lines,
  // EnsureFlushThread starts no thread, and the calls are still forwarded.
  if (OpenTraceFile(settings.folder, settings.limitBytes)) {
    char head[MAX_PATH + 160];
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    snprintf(head, sizeof head, "Vorquill trace %s, process %lu, %s", VQ_VERSION_TEXT,
             static_cast<unsigned long>(GetCurrentProcessId()), exe);
    Note(head);
  }
  if (problem[0] != '\0') Note(problem);
  char path[MAX_PATH];
  char text[MAX_PATH + 160];
  if (!FindVendorLibrary(g_tracer.self, settings, path, sizeof path)) {
    if (settings.library[0] != '\0') {
      snprintf(text, sizeof text, "the vendor library %s is missing: the tracer does not load", settings.library);
    } else {
      snprintf(text, sizeof text, "no vendor library multicam.dll found besides the tracer: the tracer does not load");
    }
    Note(text);
    return false;
  }
  // Its own folder first for the libraries it needs in turn, as when it is found there.
  g_tracer.vendor = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (g_tracer.vendor == nullptr) {
    snprintf(text, sizeof text, "the vendor library %s does not load (error %lu): the tracer does not load", path,
             GetLastError());
    Note(text);
    return false;
  }
  snprintf(text, sizeof text, "vendor library %s", path);
  Note(text);
  for (const EntryName& entry : kEntryNames) {
    *entry.slot = reinterpret_cast<void*>(GetProcAddress(g_tracer.vendor, entry.name));
    if (*entry.slot != nullptr) continue;
    if (entry.called) {
      snprintf(text, sizeof text, "the vendor library %s has no %s: the tracer does not load", path, entry.name);
      Note(text);
      // Slots filled so far now point into an unloaded module, but DllMain answers FALSE and the
      // driver gets no tracer to call. The handle goes back to null so that the detach branch does
      // not free the library a second time.
      FreeLibrary(g_tracer.vendor);
      g_tracer.vendor = nullptr;
      return false;
    }
    snprintf(text, sizeof text, "the vendor library has no %s: a call to it answers %d", entry.name,
             static_cast<int>(kNoSuchEntry));
    Note(text);
  }
  return true;
}

// What every entry does before it forwards: the flush thread is running (its start must not
// fall between the driver's call and the driver's use of its result).
void Enter() { EnsureFlushThread(g_tracer.self); }

// Queues the line and keeps the caller's last error as the vendor's library left it.
void Finish(TraceLine& line, int32_t status, DWORD lastError) {
  // `lastError` must be taken directly after the vendor's call, before names are stored or a line
  // is built. It is put back as the last step because queueing takes locks and may signal an
  // event, and either could change it.
  line.Close(status);
  line.End();
  AppendLine(line);
  SetLastError(lastError);
}

// Room for one handle's name, of the size HandleName asks for. Used as a temporary, as in
// `line.Handle(Name(h).text)`, it lives until that whole expression ends; a pointer to `text` kept
// any longer would dangle.
struct Name {
  explicit Name(uint32_t handle) { HandleName(handle, text); }
  char text[24];
};

// The entries call this after the vendor's function has returned, so a line's time is the end of
// the call. A signal that arrives during a call can therefore stand above that call's line in the
// trace.
void BeginCall(TraceLine& line, const char* entry) {
  line.Begin(TraceMicros(), GetCurrentThreadId());
  line.Open(entry);
}

bool IsAttachSlot(int32_t param) {
  // The cast turns negative parameters into large numbers, which fall outside the range. The slots
  // run from 0x30000 to 0x3003F; 0x30040 is the first one past them.
  return static_cast<uint32_t>(param) >= kAttachSlot && static_cast<uint32_t>(param) < kAttachSlot + kAttachSlots;
}

// A text the library wrote into `text`, read no further than its capacity.
void WrittenText(TraceLine& line, const char* text, int32_t capacity) {
  // The text is copied first because it need not end within the driver's buffer. The loop stops at
  // the capacity, at the copy's own size or at the terminator, whichever comes first, and the copy
  // is then terminated here. A zero or negative capacity reads nothing and gives an empty text.
  char copy[TraceLine::kLongestText + 2];
  const size_t limit = capacity <= 0 ? 0 : static_cast<size_t>(capacity);
  size_t length = 0;
  while (length < limit && length < sizeof copy - 1 && text[length] != '\0') ++length;
  memcpy(copy, text, length);
  copy[length] = '\0';
  line.Quoted(copy);
}

void SignalRecord(TraceLine& line, const McSignalInfo& info) {
  line.Unsigned(info.context);
  line.Separator();
  line.Handle(Name(info.instance).text);
  line.Separator();
  line.Decimal(info.signal);
  line.Separator();
  // HandleName falls back to hex for a value it has not stored, so this field is readable whether
  // or not it holds a known handle.
  line.Handle(Name(info.signalInfo).text);
  if (info.spare != 0) {  // all five fields, the fifth only when it says something
    line.Separator();
    line.Unsigned(info.spare);
  }
}

// The pointer is copied under the shared lock and called by SignalRelay after the lock is
// released. A callback that registers another one would otherwise wait for ever in Remember, since
// these locks cannot be taken again by their holder. Remember keeps one slot per channel, so at
// most one registration matches; without a match the last callback registered is used.
McCallback CallbackFor(McHandle channel) {
  AcquireSRWLockShared(&g_tracer.callbackLock);
  McCallback callback = g_tracer.lastCallback;
  for (const auto& registration : g_tracer.registrations) {
    if (registration.callback != nullptr && registration.channel == channel) callback = registration.callback;
  }
  ReleaseSRWLockShared(&g_tracer.callbackLock);
  return callback;
}

void Remember(McHandle channel, McCallback callback) {
  AcquireSRWLockExclusive(&g_tracer.callbackLock);
  auto* free = static_cast<Tracer::Registration*>(nullptr);
  for (auto& registration : g_tracer.registrations) {
    // A slot that already holds this channel wins over an empty one found earlier. With slot 0 for
    // another channel, slot 1 empty and slot 2 for this one, `free` is first slot 1 and then slot
    // 2, so the channel is replaced and not entered twice.
    if (registration.callback != nullptr && registration.channel == channel) free = &registration;
    if (free == nullptr && registration.callback == nullptr) free = &registration;
  }
  // When other channels hold all 16 slots, the new callback is kept in `lastCallback` alone, and
  // CallbackFor falls back to that.
  if (free != nullptr) *free = {channel, callback};
  g_tracer.lastCallback = callback;
  ReleaseSRWLockExclusive(&g_tracer.callbackLock);
}

// The callback the vendor's library calls: the record is traced on the thread it came on and
// handed on, the same record, to the driver's callback.
void __stdcall SignalRelay(McSignalInfo* info) {
  // Tracing can change the thread's last error, so it is saved here and put back before the
  // driver's callback runs.
  const DWORD lastError = GetLastError();
  McCallback callback = nullptr;
  if (info != nullptr) {
    TraceLine line;
    line.Begin(TraceMicros(), GetCurrentThreadId());
    line.Open("Signal");
    SignalRecord(line, *info);
    line.Text(")");
    line.End();
    // Queued before the driver's callback is called, so the signal's line comes ahead of the lines
    // for calls that the callback makes.
    AppendLine(line);
    callback = CallbackFor(info->instance);
  } else {
    // With no record there is no channel to look up. Unless the driver registered on handle 0,
    // this yields the last callback registered.
    callback = CallbackFor(0);
  }
  SetLastError(lastError);
  if (callback != nullptr) callback(info);
}

}  // namespace

#define VQ_TRACE_API extern "C" int32_t __stdcall

// Called by the driver ----------------------------------------------------------------------

VQ_TRACE_API McOpenDriver(const void* reserved) {
  // The entries below share this order: make sure the thread runs, forward, save the last error,
  // and only then build and queue the line. No tracer lock is held while the vendor's library
  // works, so a call that blocks does not hold up the tracing of other threads.
  Enter();
  const int32_t status = g_tracer.called.McOpenDriver(reserved);
  const DWORD error = GetLastError();
  TraceLine line;
  BeginCall(line, "McOpenDriver");
  line.Pointer(reserved);
  Finish(line, status, error);
  return status;
}

VQ_TRACE_API McCloseDriver() {
  Enter();
  const int32_t status = g_tracer.called.McCloseDriver();
  const DWORD error = GetLastError();
  TraceLine line;
  BeginCall(line, "McCloseDriver");
  Finish(line, status, error);
  // The trace is complete on the disk when the driver's close returns.
  FlushAndStopThread();
  // Stopping the thread makes system calls of its own after Finish has restored the error, so it
  // is restored once more. If the driver calls another entry after closing, Enter starts a new
  // flush thread.
  SetLastError(error);
  return status;
}

VQ_TRACE_API McCreate(int32_t model, McHandle* object) {
  Enter();
  const int32_t status = g_tracer.called.McCreate(model, object);
  const DWORD error = GetLastError();
  // The handle is read only after a success and through a pointer that is not null; after a
  // failure its content may be whatever the driver left there.
  const bool ok = status == 0 && object != nullptr;
  // Stored before the line is built, so the creating call already shows the new name. Whatever the
  // model, a handle from McCreate counts as a buffer.
  if (ok) NameHandle(*object, HandleKind::kBuffer);
  TraceLine line;
  BeginCall(line, "McCreate");
  line.Hex(model);
  line.Separator();
  line.OutMark(object, ok);
  if (ok) line.Handle(Name(*object).text);
  Finish(line, status, error);
  return status;
}

VQ_TRACE_API McCreateNm(const char* name, McHandle* object) {
  Enter();
  const int32_t status = g_tracer.called.McCreateNm(name, object);
  const DWORD error = GetLastError();
  const bool ok = status == 0 && object != nullptr;
  // Handles created by name count as channels, in a series of their own: the first of each kind
  // are channel#1 and buffer#1.
  if (ok) NameHandle(*object, HandleKind::kChannel);
  TraceLine line;
  BeginCall(line, "McCreateNm");
  line.Quoted(name);
  line.Separator();
  line.OutMark(object, ok);
  if (ok) line.Handle(Name(*object).text);
  Finish(line, status, error);
  return status;
}

VQ_TRACE_API McDelete(McHandle object) {
  Enter();
  const int32_t status = g_tracer.called.McDelete(object);
  const DWORD error = GetLastError();
  TraceLine line;
  BeginCall(line, "McDelete");
  // The name table is not told of the delete, so the handle still shows under its name here.
  line.Handle(Name(object).text);
  Finish(line, status, error);
  return status;
}

VQ_TRACE_API McStartAcq() {
  Enter();
  const int32_t status = g_tracer.called.McStartAcq();
  const DWORD error = GetLastError();
  TraceLine line;
  BeginCall(line, "McStartAcq");
  Finish(line, status, error);
  return status;
}

VQ_TRACE_API McStopAcq() {
  Enter();
  const int32_t status = g_tracer.called.McStopAcq();
  const DWORD error = GetLastError();
  TraceLine line;
  BeginCall(line, "McStopAcq");
  Finish(line, status, error);
  return status;
}

VQ_TRACE_API McSetParamInt(McHandle object, int32_t param, int32_t value) {
  Enter();
  const int32_t status = g_tracer.called.McSetParamInt(object, param, value);
  const DWORD error = GetLastError();
  TraceLine line;
  BeginCall(line, "McSetParamInt");
  line.Handle(Name(object).text);
  line.Separator();
  line.Hex(param);
  line.Separator();
  line.Decimal(value);
  Finish(line, status, error);
  return status;
}

VQ_TRACE_API McSetParamStr(McHandle object, int32_t param, const char* value) {
  Enter();
  const int32_t status = g_tracer.called.McSetParamStr(object, param, value);
  const DWORD error = GetLastError();
  TraceLine line;
  BeginCall(line, "McSetParamStr");
  line.Handle(Name(object).text);
  line.Separator();
  line.Hex(param);
  line.Separator();
  line.Quoted(value);
  Finish(line, status, error);
  return status;
}

VQ_TRACE_API McSetParamInst(McHandle object, int32_t param, uintptr_t instance) {
  Enter();
  const int32_t status = g_tracer.called.McSetParamInst(object, param, instance);
  const DWORD error = GetLastError();
  TraceLine line;
  BeginCall(line, "McSetParamInst");
  line.Handle(Name(object).text);
  line.Separator();
  line.Hex(param);
  line.Separator();
  // An attach slot takes a buffer object's handle, which reads better by name. Zero is no handle
  // and, like the values of other parameters, is shown as an address. The casts lose nothing in a
  // 32-bit process, where uintptr_t has 32 bits.
  if (IsAttachSlot(param) && instance != 0) {
    line.Handle(Name(static_cast<uint32_t>(instance)).text);
  } else {
    line.Address(static_cast<uint32_t>(instance));
  }
  Finish(line, status, error);
  return status;
}

VQ_TRACE_API McGetParamInt(McHandle object, int32_t param, int32_t* value) {
  Enter();
  const int32_t status = g_tracer.called.McGetParamInt(object, param, value);
  const DWORD error = GetLastError();
  const bool ok = status == 0 && value != nullptr;
  TraceLine line;
  BeginCall(line, "McGetParamInt");
  line.Handle(Name(object).text);
  line.Separator();
  line.Hex(param);
  line.Separator();
  line.OutMark(value, ok);
  if (ok) {
    // The same naming when an attach slot is read back; an empty slot shows as plain 0.
    if (IsAttachSlot(param) && *value != 0) {
      line.Handle(Name(static_cast<uint32_t>(*value)).text);
    } else {
      line.Decimal(*value);
    }
  }
  Finish(line, status, error);
  return status;
}

VQ_TRACE_API McGetParamStr(McHandle object, int32_t param, char* value, int32_t capacity) {
  Enter();
  const int32_t status = g_tracer.called.McGetParamStr(object, param, value, capacity);
  const DWORD error = GetLastError();
  const bool ok = status == 0 && value != nullptr;
  TraceLine line;
  BeginCall(line, "McGetParamStr");
  line.Handle(Name(object).text);
  line.Separator();
  line.Hex(param);
  line.Separator();
  line.OutMark(value, ok);
  if (ok) WrittenText(line, value, capacity);
  line.Separator();
  line.Decimal(capacity);
  Finish(line, status, error);
  return status;
}

VQ_TRACE_API McRegisterCallback(McHandle object, McCallback callback, void* context) {
  Enter();
  // The library calls the relay; the relay calls what the driver gave.
  if (callback != nullptr) Remember(object, callback);
  // Remember has already run, so a signal that arrives while the library is still registering
  // finds its callback. A null callback is passed on as null, without the relay, and leaves the
  // table as it was.
  const int32_t status = g_tracer.called.McRegisterCallback(object, callback != nullptr ? SignalRelay : nullptr, context);
  const DWORD error = GetLastError();
  TraceLine line;
  BeginCall(line, "McRegisterCallback");
  line.Handle(Name(object).text);
  line.Separator();
  // The trace shows the pointer the driver gave, not the relay's address.
  line.Pointer(reinterpret_cast<const void*>(callback));
  line.Separator();
  line.Unsigned(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(context)));
  Finish(line, status, error);
  return status;
}

// Only looked up by the driver: forwarded when the vendor's library has them -----------------

#define VQ_FORWARD(entry, ...)                                                              \
  Enter();                                                                                  \
  const bool present = g_tracer.found.entry != nullptr;                                     \
  const int32_t status = present ? g_tracer.found.entry(__VA_ARGS__) : kNoSuchEntry;        \
  const DWORD error = GetLastError();                                                       \
  const bool ok = present && status == 0;                                                   \
  (void)ok;                                                                                 \
  TraceLine line;                                                                           \
  BeginCall(line, #entry)

// VQ_FORWARD expands to plain statements, not a block: it declares `status`, `error`, `ok` and
// `line` in the entry itself, for the code after it to use. A call to an entry the library lacks
// is still traced, with -1 as its status.
VQ_TRACE_API McSetParamNmInt(McHandle object, const char* name, int32_t value) {
  VQ_FORWARD(McSetParamNmInt, object, name, value);
  line.Handle(Name(object).text), line.Separator(), line.Quoted(name), line.Separator(), line.Decimal(value);
  Finish(line, status, error);
  return status;
}

VQ_TRACE_API McSetParamNmStr(McHandle object, const char* name, const char* text) {
  VQ_FORWARD(McSetParamNmStr, object, name, text);
  line.Handle(Name(object).text), line.Separator(), line.Quoted(name), line.Separator(), line.Quoted(text);
  Finish(line, status, error);
  return status;
}

VQ_TRACE_API McSetParamNmFloat(McHandle object, const char* name, double value) {
  VQ_FORWARD(McSetParamNmFloat, object, name, value);
  line.Handle(Name(object).text), line.Separator(), line.Quoted(name), line.Separator(), line.Float(value);
  Finish(line, status, error);
  return status;
}

VQ_TRACE_API McSetParamNmInst(McHandle object, const char* name, uint32_t value) {
  VQ_FORWARD(McSetParamNmInst, object, name, value);
  line.Handle(Name(object).text), line.Separator(), line.Quoted(name), line.Separator(), line.Address(value);
  Finish(line, status, error);
  return status;
}

VQ_TRACE_API McGetParamNmInt(McHandle object, const char* name, int32_t* value) {
  VQ_FORWARD(McGetParamNmInt, object, name, value);
  line.Handle(Name(object).text), line.Separator(), line.Quoted(name), line.Separator();
  line.OutMark(value, ok);
  // `ok` covers a missing entry and a failed status but not a null pointer, unlike the `ok` in
  // McGetParamInt, so the pointer is tested here as well.
  if (ok && value != nullptr) line.Decimal(*value);
  Finish(line, status, error);
  return status;
}

VQ_TRACE_API McGetParamNmStr(McHandle object, const char* name, char* text, int32_t capacity) {
  VQ_FORWARD(McGetParamNmStr, object, name, text, capacity);
  line.Handle(Name(object).text), line.Separator(), line.Quoted(name), line.Separator();
  line.OutMark(text, ok);
  if (ok && text != nullptr) WrittenText(line, text, capacity);
  line.Separator(), line.Decimal(capacity);
  Finish(line, status, error);
  return status;
}

VQ_TRACE_API McGetParamNmFloat(McHandle object, const char* name, double* value) {
  VQ_FORWARD(McGetParamNmFloat, object, name, value);
  line.Handle(Name(object).text), line.Separator(), line.Quoted(name), line.Separator();
  line.OutMark(value, ok);
  if (ok && value != nullptr) line.Float(*value);
  Finish(line, status, error);
  return status;
}

VQ_TRACE_API McGetParamNmInst(McHandle object, const char* name, uint32_t* value) {
  VQ_FORWARD(McGetParamNmInst, object, name, value);
  line.Handle(Name(object).text), line.Separator(), line.Quoted(name), line.Separator();
  line.OutMark(value, ok);
  if (ok && value != nullptr) line.Address(*value);
  Finish(line, status, error);
  return status;
}

VQ_TRACE_API McSetParamFloat(McHandle object, int32_t param, double value) {
  VQ_FORWARD(McSetParamFloat, object, param, value);
  line.Handle(Name(object).text), line.Separator(), line.Hex(param), line.Separator(), line.Float(value);
  Finish(line, status, error);
  return status;
}

VQ_TRACE_API McGetParamFloat(McHandle object, int32_t param, double* value) {
  VQ_FORWARD(McGetParamFloat, object, param, value);
  line.Handle(Name(object).text), line.Separator(), line.Hex(param), line.Separator();
  line.OutMark(value, ok);
  if (ok && value != nullptr) line.Float(*value);
  Finish(line, status, error);
  return status;
}

VQ_TRACE_API McGetParamInst(McHandle object, int32_t param, uint32_t* value) {
  VQ_FORWARD(McGetParamInst, object, param, value);
  line.Handle(Name(object).text), line.Separator(), line.Hex(param), line.Separator();
  line.OutMark(value, ok);
  if (ok && value != nullptr) line.Address(*value);
  Finish(line, status, error);
  return status;
}

VQ_TRACE_API McWaitSignal(McHandle object, int32_t signal, uint32_t timeoutMs, McSignalInfo* info) {
  // The line is built after the wait ends, so its time is the end of the wait. A wait that returns
  // a status other than 0 is traced without a record.
  VQ_FORWARD(McWaitSignal, object, signal, timeoutMs, info);
  line.Handle(Name(object).text), line.Separator(), line.Decimal(signal), line.Separator(), line.Unsigned(timeoutMs);
  line.Separator(), line.OutMark(info, ok);
  if (ok && info != nullptr) line.Text("{"), SignalRecord(line, *info), line.Text("}");
  Finish(line, status, error);
  return status;
}

VQ_TRACE_API McGetSignalInfo(McHandle object, int32_t signal, McSignalInfo* info) {
  VQ_FORWARD(McGetSignalInfo, object, signal, info);
  line.Handle(Name(object).text), line.Separator(), line.Decimal(signal), line.Separator();
  line.OutMark(info, ok);
  // SignalRecord also writes the relay's lines, so a record fetched here can be compared field by
  // field with one delivered to the callback.
  if (ok && info != nullptr) line.Text("{"), SignalRecord(line, *info), line.Text("}");
  Finish(line, status, error);
  return status;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    // Set first, because LoadVendor needs the tracer's own module to read the settings and to find
    // the vendor's library.
    g_tracer.self = module;
    DisableThreadLibraryCalls(module);
    // Must come before LoadVendor, whose notes carry times measured from this start.
    StartTraceClock();
    ForgetHandles();
    // The vendor's library is loaded here, nested in the tracer's own load, so that a missing
    // one fails the driver's load of the tracer. Its own entry routine runs under the same
    // loader lock it runs under when the driver loads it directly. Nothing here waits for a
    // thread.
    if (!LoadVendor()) {
      // The notes that say why are already in the file, as Note does not queue. After FALSE,
      // Windows calls this routine again with DLL_PROCESS_DETACH; `vendor` is null by then, so no
      // closing note is made.
      CloseTraceFile(false);
      return FALSE;
    }
  } else if (reason == DLL_PROCESS_DETACH) {
    // Windows passes a non-null `reserved` when the process ends and null when the library is
    // unloaded by FreeLibrary.
    const bool processExit = reserved != nullptr;
    if (g_tracer.vendor != nullptr) {
      TraceLine line;
      line.BeginNote(TraceMicros(), GetCurrentThreadId());
      line.Text(processExit ? "process ends" : "tracer unloaded");
      line.End();
      AppendLine(line);
    }
    // Comes after the closing note is queued, since closing writes out what the queue still holds.
    // The vendor's library is freed only after this, and at process exit it is not freed at all.
    CloseTraceFile(processExit);
    if (!processExit && g_tracer.vendor != nullptr) FreeLibrary(g_tracer.vendor);
    g_tracer.vendor = nullptr;
    if (!processExit) ReleaseCxxRuntime();
  }
  return TRUE;
}
