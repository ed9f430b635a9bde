// What the statically linked C++ runtime would otherwise leave behind at every unload. A host
// that reopens the driver loads and unloads this DLL each time: before these two measures the
// process ran out of thread-local-storage slots after about a thousand cycles.
#include "cxx_runtime.h"

#if defined(__GNUC__) && !defined(_MSC_VER)

// The unwinder's frame registry, replaced by one that holds nothing. The board is built
// without exceptions, but the C++ library brings the unwinder in, and the start-up code fills
// its registry at every load. The registry's lock is made through the thread library's
// once-call, which gives the loading thread a record of its own: two handles, a few KiB and a
// TLS slot that nothing frees at unload. With nothing to unwind an empty registry is exact: an
// exception the C++ library throws (out of memory) ends the process, as it would with no
// handler anyway.
extern "C" {
void __register_frame_info(const void*, void*) {}
void* __deregister_frame_info(const void*) { return nullptr; }
const void* _Unwind_Find_FDE(void*, void*) { return nullptr; }
}

// The C++ library's emergency pool for exception objects (about 5 KiB, taken at load).
namespace __gnu_cxx {
void __freeres() noexcept;
}

void ReleaseCxxRuntime() { __gnu_cxx::__freeres(); }

#else

void ReleaseCxxRuntime() {}

#endif
