// Binding "multicam.dll": one table of decorated names and the slots they fill.
#include <cstddef>
#include <cstring>

#include "acquisition/acquisition_state.h"
#include "acquisition/multicam_api.h"

namespace {

// Fills the shared function table in g_acq by walking one constant list that pairs each export
// name with a byte offset in MultiCamApi. Binding stores whatever the lookup yields, null
// included, and reports nothing itself. The bound check then walks the same list and decides
// whether the driver may call through the table, so it has to come between binding and the first
// call. Unbinding returns library and table to the state a fresh bind starts from.
struct EntrySlot {
  const char* name;  // decorated export name (__stdcall: "_Name@argument bytes")
  size_t offset;     // slot in MultiCamApi
  bool called;       // the driver calls it, so an open needs it
};

#define VQ_SLOT(member, decorated, called) {decorated, offsetof(MultiCamApi, member), called}

// The number after @ must match the slot's signature: McCreate takes two 4-byte arguments, hence
// @8. Order matters only for which missing entry is named first.
constexpr EntrySlot kEntries[] = {
    VQ_SLOT(McOpenDriver, "_McOpenDriver@4", true),
    VQ_SLOT(McCloseDriver, "_McCloseDriver@0", true),
    VQ_SLOT(McCreate, "_McCreate@8", true),
    VQ_SLOT(McCreateNm, "_McCreateNm@8", true),
    VQ_SLOT(McDelete, "_McDelete@4", true),
    VQ_SLOT(McStartAcq, "_McStartAcq@0", true),
    VQ_SLOT(McStopAcq, "_McStopAcq@0", true),
    VQ_SLOT(McSetParamInt, "_McSetParamInt@12", true),
    VQ_SLOT(McSetParamStr, "_McSetParamStr@12", true),
    VQ_SLOT(McSetParamInst, "_McSetParamInst@12", true),
    VQ_SLOT(McGetParamInt, "_McGetParamInt@12", true),
    VQ_SLOT(McGetParamStr, "_McGetParamStr@16", true),
    VQ_SLOT(McRegisterCallback, "_McRegisterCallback@12", true),
    VQ_SLOT(McSetParamNmInt, "_McSetParamNmInt@12", false),
    VQ_SLOT(McSetParamNmStr, "_McSetParamNmStr@12", false),
    VQ_SLOT(McSetParamNmFloat, "_McSetParamNmFloat@16", false),
    VQ_SLOT(McSetParamNmInst, "_McSetParamNmInst@12", false),
    VQ_SLOT(McGetParamNmInt, "_McGetParamNmInt@12", false),
    VQ_SLOT(McGetParamNmStr, "_McGetParamNmStr@16", false),
    VQ_SLOT(McGetParamNmFloat, "_McGetParamNmFloat@12", false),
    VQ_SLOT(McGetParamNmInst, "_McGetParamNmInst@12", false),
    VQ_SLOT(McSetParamFloat, "_McSetParamFloat@16", false),
    VQ_SLOT(McGetParamFloat, "_McGetParamFloat@12", false),
    VQ_SLOT(McGetParamInst, "_McGetParamInst@12", false),
    VQ_SLOT(McWaitSignal, "_McWaitSignal@16", false),
    VQ_SLOT(McGetSignalInfo, "_McGetSignalInfo@12", false),
};

#undef VQ_SLOT

// Compares sizes only, 26 entries against 26 pointers; a slot listed twice in place of another
// would still pass.
static_assert(sizeof(MultiCamApi) == sizeof kEntries / sizeof kEntries[0] * sizeof(FARPROC),
              "one entry for every slot of the table");

// Slots have differing function pointer types, so the bytes are copied out rather than read
// through a cast pointer.
FARPROC SlotValue(const MultiCamApi& api, const EntrySlot& entry) {
  FARPROC value;
  memcpy(&value, reinterpret_cast<const char*>(&api) + entry.offset, sizeof value);
  return value;
}

}  // namespace

void BindMultiCam() {
  if (g_acq.library == nullptr) {
    g_acq.library = LoadLibraryA("multicam.dll");
    if (g_acq.library == nullptr) return;
  }
  for (const EntrySlot& entry : kEntries) {
    FARPROC address = GetProcAddress(g_acq.library, entry.name);
    // An absent export overwrites its slot with null, which MultiCamBound later tests for.
    memcpy(reinterpret_cast<char*>(&g_acq.api) + entry.offset, &address, sizeof address);
  }
}

bool MultiCamBound(const char** missing) {
  if (g_acq.library == nullptr) {
    if (missing) *missing = "multicam.dll";
    return false;
  }
  for (const EntrySlot& entry : kEntries) {
    if (entry.called && SlotValue(g_acq.api, entry) == nullptr) {
      if (missing) *missing = entry.name;
      return false;
    }
  }
  return true;
}

void UnbindMultiCam() {
  if (g_acq.library != nullptr) FreeLibrary(g_acq.library);
  g_acq.library = nullptr;
  // Nulls every slot, so no pointer into the unloaded library remains.
  g_acq.api = MultiCamApi{};
}
