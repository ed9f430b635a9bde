// Whether the process is ending: ExitProcess has begun, the other threads are gone (ended
// wherever they were, holding whatever they held) and the DLLs are being told to detach.
#pragma once

// The system's own answer (ntdll's RtlDllShutdownInProgress, looked up at run time); false
// where the system does not give it.
bool ProcessIsExiting();
