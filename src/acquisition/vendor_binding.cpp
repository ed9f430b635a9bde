// Binding the vendor library: the entry list as a table of decorated names and the slots they
// fill.
#include <cstddef>
#include <cstring>

#include "acquisition/acquisition_state.h"
#include "acquisition/vendor_api.h"

namespace {

struct EntrySlot {
  const char* name;  // decorated export name (__stdcall: "_Name@argument bytes")
  size_t offset;     // slot in VendorApi
  bool called;       // the driver calls it, so an open needs it
};

#define VQ_CALLED_ENTRY(name, bytes, parameters) \
  {"_" #name "@" #bytes, offsetof(VendorApi, name), true},
#define VQ_FOUND_ENTRY(name, bytes) {"_" #name "@" #bytes, offsetof(VendorApi, name), false},
constexpr EntrySlot kEntries[] = {VQ_VENDOR_ENTRIES(VQ_CALLED_ENTRY, VQ_FOUND_ENTRY)};
#undef VQ_CALLED_ENTRY
#undef VQ_FOUND_ENTRY

static_assert(sizeof(VendorApi) == sizeof kEntries / sizeof kEntries[0] * sizeof(FARPROC),
              "one entry for every slot of the table");

FARPROC SlotValue(const VendorApi& api, const EntrySlot& entry) {
  FARPROC value;
  memcpy(&value, reinterpret_cast<const char*>(&api) + entry.offset, sizeof value);
  return value;
}

}  // namespace

void BindVendorLibrary() {
  if (g_acq.library == nullptr) {
    g_acq.library = LoadLibraryA(kVendorLibraryFile);
    if (g_acq.library == nullptr) return;
  }
  for (const EntrySlot& entry : kEntries) {
    FARPROC address = GetProcAddress(g_acq.library, entry.name);
    memcpy(reinterpret_cast<char*>(&g_acq.api) + entry.offset, &address, sizeof address);
  }
}

bool VendorLibraryBound(const char** missing) {
  if (g_acq.library == nullptr) {
    if (missing) *missing = kVendorLibraryFile;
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

void UnbindVendorLibrary() {
  if (g_acq.library != nullptr) FreeLibrary(g_acq.library);
  g_acq.library = nullptr;
  g_acq.api = VendorApi{};
}
