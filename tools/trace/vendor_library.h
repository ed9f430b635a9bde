// Finding and loading the vendor's own library, which every call is forwarded to.
//
// Where it is: the "Library" setting of the tracer's settings file (multicam-trace.ini beside
// the tracer, section [Trace]) when it names one, an absolute path; otherwise the multicam.dll
// the system's search for a library would find if the tracer were not there: the program's
// folder, the system folder, the 16-bit system folder, the Windows folder, then the absolute
// folders of PATH, skipping the tracer itself. The current folder is not searched: a library
// planted in a document folder must not be loaded into the host.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

struct TraceSettings {
  char library[MAX_PATH] = {};  // empty: search
  char folder[MAX_PATH] = {};   // where traces go, ending in "\"
  uint64_t limitBytes = 0;      // LimitKB; 0: no limit
};

// Reads the settings file beside `self`. A relative Library or Folder is refused (`problem`
// says so, and the default is used for it).
TraceSettings ReadTraceSettings(HMODULE self, char* problem, size_t problemSize);

// Finds the vendor's library as described above; false when there is none.
bool FindVendorLibrary(HMODULE self, const TraceSettings& settings, char* path, size_t pathSize);
