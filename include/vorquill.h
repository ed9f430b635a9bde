/*
 * vorquill.h - the host contract of Vorquill.dll, a frame-grabber driver for 32-bit Windows.
 *
 * A host loads "Vorquill.dll" (LoadLibraryA, then GetProcAddress by the undecorated names
 * below, or by ordinal) and drives one camera on one frame-grabber board through sixteen
 * exports. The driver itself loads the board vendor's acquisition library "multicam.dll" at
 * run time when the host calls OpenDriver.
 *
 * Conventions
 *   - Every export except DllMain uses the C calling convention (__cdecl). DllMain is WINAPI.
 *   - Integers are 32-bit signed; text is single-byte characters.
 *   - One driver instance per process. Calls may come from any thread (see "Threads").
 *   - Text exports copy with fixed-length semantics: at most `length` bytes are written; a
 *     shorter text is followed by zero bytes up to `length`; a text of `length` bytes or more
 *     is cut at `length` bytes WITHOUT a terminating zero. A null buffer, a length of 0 or a
 *     negative length writes nothing. The buffer pointer is returned as given. For a string
 *     that is always terminated, pass one byte less than the buffer holds and zero that last
 *     byte:  char name[64]; name[63] = 0; GetDriverName(name, 63);
 *   - The driver never shows anything but the configuration dialog, never throws through an
 *     export, and reports failures only through results, DeviceError and its log file
 *     "Grabber_logfile.txt" (written in the host's current directory while logging is on).
 *   - Call CloseDriver before FreeLibrary: CloseDriver is what stops acquisition and releases
 *     the board, the frame buffers and the vendor library.
 *
 * Threads
 *   Calls made at once from several threads are safe and run one after the other, each as
 *   it would alone. OpenDriver, CloseDriver, Snapshot, ASyncCapture, ASyncAbort, ASyncStatus,
 *   GetFrameInfo, ReadFrame and GetDeviceName take one lock for their whole run, so a call
 *   waits while another thread's call runs: at most one Snapshot (300 ms) or one open or
 *   close. Waiting calls are served in the order they arrived, so a thread that loops
 *   Snapshot and ReadFrame holds another thread's call off only for the call it is in. Two
 *   OpenDrivers at once: one opens (0), the other then finds it open (1). A CloseDriver
 *   during another thread's Snapshot returns after that Snapshot; a ReadFrame
 *   during a close returns 0 once the close is done. DeviceReady and DeviceError never wait,
 *   and neither do the identity queries. The configuration dialog waits for the user holding
 *   nothing: while it is up, other threads use the driver as usual; its OK waits like any
 *   other call. The last error is one value for the whole process: read it on the thread
 *   that made the call, right after it, as ever.
 *   A thread that waits for its turn and is ended (TerminateThread) or suspended costs the
 *   others a short delay, once: a turn nobody takes within 50 ms of the lock falling free
 *   passes to the next caller. A suspended waiter, once resumed, goes before the callers
 *   that arrived after it. A thread ended or suspended while its own call runs (in the
 *   middle of a Snapshot, say) holds the lock as any lock's holder does, until it resumes;
 *   ended, for good.
 *   On a machine where the host may run on 4 or more processors, an open driver also runs
 *   copy threads of its own (one fewer than those processors, at most 7) that help ReadFrame
 *   copy frames of 2 MiB of output or more (1 MiB from 4 bytes per pixel). OpenDriver
 *   starts them and returns once each has started, so their starts (which, as any thread's,
 *   clear the last error) are over before the host's next call; they sleep between reads;
 *   CloseDriver ends them and waits until they have gone. An OpenDriver made from a DllMain (see below) starts none: that open's
 *   reads are made on the calling thread.
 *
 * Calling the driver from DllMain
 *   A host's own DLL may call the exports from its process attach or thread attach, and so
 *   may its static constructors: the system holds its loader lock there, so no thread can
 *   start or end until that DllMain returns, and the driver waits for neither. Such a call
 *   returns as it would elsewhere, except that it waits for another thread's call at most
 *   500 ms (that thread may itself be waiting for the loader lock, to load or unload the
 *   board's library): a call not served by then does what it does on a closed driver
 *   (OpenDriver returns 1 with VQ_ERROR_OPEN_FAILED, CloseDriver returns 0 and closes
 *   nothing) and returns. A Snapshot there usually times out, as the board's own thread
 *   cannot start before the DllMain returns; grab after it. ShowConfigForm is not for a
 *   DllMain: a modal dialog there holds the loader lock for as long as it is up.
 *   Do not close an open driver from a DllMain (a process detach at FreeLibrary, whose
 *   reserved argument is null, or a thread attach): CloseDriver stops acquisition, and a
 *   board's library that waits there for its own thread to end waits for ever, as no thread
 *   can end while the loader lock is held; the process hangs. Close the driver before you
 *   unload your DLL. The driver's own copy threads are not waited for there: they are left
 *   asleep, and the DLL loaded, until the close of the next open or the end of the process.
 *   While the process ends (ExitProcess, or a return from main), the other threads are ended
 *   wherever they were, perhaps inside the driver. A CloseDriver then (from a process detach,
 *   an atexit handler of a DLL) waits for nothing: it takes no lock, does not call the board
 *   and frees nothing (the system takes it all back), saves the settings, writes "Close
 *   Driver" and "Log Close" to the log and returns 0. A process may also just end with the
 *   driver open.
 *
 * Unloading without CloseDriver
 *   While open, the driver holds a reference to its own DLL, taken by OpenDriver and given
 *   back by CloseDriver. A FreeLibrary before CloseDriver therefore leaves the DLL loaded and
 *   open, the board still delivering into it, until the process ends (nothing is released
 *   then either). Loading the same file again returns the same driver: DeviceReady is 1,
 *   OpenDriver returns 1, and CloseDriver closes it; the host's FreeLibrary after that
 *   unloads it. Pointers from before the FreeLibrary must not be used.
 *
 * Including this header
 *   It compiles in C (C89 and later) and C++ (C++98 and later) next to a plain <windows.h>,
 *   with or without <mmsystem.h>. That multimedia header (which <windows.h> pulls in unless
 *   WIN32_LEAN_AND_MEAN is defined) declares functions of its own named OpenDriver and
 *   CloseDriver, so by default this header declares no prototypes, only the pointer types,
 *   constants and macros a host needs to call the exports through GetProcAddress. The
 *   companion header "vorquill_loader.h" loads the DLL and resolves all sixteen exports into
 *   one struct of these pointer types. A host that links the DLL instead defines
 *   VORQUILL_PROTOTYPES before including this header, and keeps <mmsystem.h> out
 *   (WIN32_LEAN_AND_MEAN or MMNODRV); with both, this header stops the build with an #error.
 *
 * Typical use (through vorquill_loader.h)
 *   VqDriver d;
 *   if (VqLoadDriver(&d, "C:\\apps\\Vorquill.dll") != VQ_LOAD_OK) puts(d.message);
 *   d.OpenDriver();                             // 0 = opened
 *   d.GetFrameInfo(&w, &h, &bits, &depth);
 *   size = VqReadFrameBytes(&d);                // VQ_FRAME_BUFFER_BYTES(w, h, bits)
 *   buffer = malloc(size);
 *   d.Snapshot();                               // on a time-out DeviceError() is
 *                                               // VQ_ERROR_SNAPSHOT_TIMEOUT
 *   n = d.ReadFrame(buffer);                    // bytes written, 0 when no frame yet
 *   if (d.ShowConfigForm(owner) == 1) {         // OK reopens on the chosen camera file:
 *     d.GetFrameInfo(&w, &h, &bits, &depth);    // the frame size may have changed
 *     size = VqReadFrameBytes(&d);              // size the buffer again before the next read
 *     buffer = realloc(buffer, size);
 *   }
 *   d.CloseDriver();
 *   VqUnloadDriver(&d);
 *
 * The board library
 *   OpenDriver loads "multicam.dll" by name, so Windows looks for it as for any DLL the host
 *   process loads: the host program's folder, the system folders, the current folder and the
 *   folders on PATH. The folder of Vorquill.dll is NOT searched. A host that loads the driver
 *   by path from a folder of its own gets "Missing multicam.dll" in the log (and
 *   VQ_ERROR_OPEN_FAILED) although the library lies beside the driver: the host, or its
 *   installer, puts multicam.dll beside the host program or in a folder on PATH.
 *
 * What logging costs
 *   Logging is on until the configuration dialog's "Log On" is cleared or the INI file says
 *   Logging=0 (see "Settings and log"). Each log line opens, appends to and closes the log
 *   file; a ReadFrame writes five lines, GetFrameInfo three, every frame signal one (on the
 *   board's thread); each line is one write under a lock shared by the processes logging into
 *   that file, so that two processes logging into one folder keep every line whole. Those five lines
 *   cost a ReadFrame far more than the copy of a small or mid-size frame (docs/performance.md,
 *   "ReadFrame with logging on and off"): a host that reads many frames a second turns logging
 *   off.
 *
 * Settings and log
 *   The settings live in the INI file named after the DLL in upper case with ".ini", beside it
 *   (C:\APPS\VORQUILL.ini for c:\apps\vorquill.dll), section [Settings]:
 *     Camera File  the camera description file handed to the board (default A202k_P48SC.cam)
 *     Logging      a NUMBER: its whole part nonzero (1, 2, 2.5) turns the log on, 0 turns it
 *                  off. Text such as "on", "yes" or "true" reads as 0, i.e. logging off, and
 *                  the next save rewrites it as 0.000000. A missing key turns logging on.
 *   They are read at every OpenDriver and written at every CloseDriver and after OK in the
 *   configuration dialog. CloseDriver never writes over what its OpenDriver could not use: a
 *   settings file another program held open is left as it is, and so is a Camera File longer
 *   than 255 characters (the open ran on the previous value; the log says which). Nor does it
 *   write a key whose value in the file changed since this process read it (another host's
 *   OK, a hand edit), unless this process's own OK chose it since. A save changes the two
 *   values and nothing else in the file (other lines, sections and its encoding stay), and
 *   keeps other writers out while it reads and rewrites the file: one that has the file open
 *   for writing is waited for up to 120 ms, then the save fails (error 32). A save that fails
 *   writes "Settings Not Saved  <Windows error>  <path>" in the log. The DLL may sit in a folder of
 *   any name, in any script, and at paths past 260 characters.
 *   Processes logging into one folder take turns on a lock for every line and for the start
 *   of a log: shared memory named after the log's full path, nothing on disk, shared by the
 *   processes of one computer that name the folder by the same path (in any case). One that
 *   holds it past the lock's bound (suspended, slow, ended in the middle of a line; docs/host.md
 *   gives the bound) delays another's line by that bound at most, the line then being written
 *   without the lock, and the close's log says "Log Lines Unlocked <count>"; a hold kept for the
 *   whole bound is then taken over, so a holder that never lets go delays one line, not every
 *   line after it.
 *   While logging is on, CloseDriver ends "Grabber_logfile.txt", and the next line written
 *   after it deletes the file and starts it anew: the next OpenDriver, but also GetDeviceName
 *   on the closed driver, or OK in the configuration dialog. A failed OpenDriver leaves its
 *   log open for more lines, so the log that says why it failed survives until CloseDriver
 *   and one of those calls: read it before them.
 *
 * A board that misbehaves
 *   The driver checks what the board library tells it. A frame signal whose buffer object is
 *   not one of the open's three, whose address is not that object's buffer, or whose address
 *   read fails is refused: the newest frame stays as it was and a Snapshot keeps waiting; the
 *   log has its "Event" line (address 0 when unknown), the first refusal of an open a line
 *   "Signal Refused  <why>  <value>", and the close "Signals Refused <count>". A signal after
 *   the close, or after the stop, touches nothing. A stop the board refuses is logged
 *   ("McStopAcq <status>") and tried once more; if it still fails, the channel's buffers and
 *   objects, the board library and the DLL itself stay loaded while the board may write them
 *   ("Channel Kept  <channels>  <bytes>"), and the next OpenDriver tries the stop again before
 *   anything else, giving them back once it succeeds ("Kept Channels Released  <channels>
 *   <bytes>"). A board that stops answering: Snapshot times out, CloseDriver returns at once,
 *   and OpenDriver fails (VQ_ERROR_OPEN_FAILED) until the board answers again.
 *
 * Exports and ordinals (ordinal = position in the alphabetical order of the names):
 *    1 ASyncAbort        5 DeviceError      9 GetDriverName     13 OpenDriver
 *    2 ASyncCapture      6 DeviceReady     10 GetDriverProvider 14 ReadFrame
 *    3 ASyncStatus       7 DllMain         11 GetDriverVersion  15 ShowConfigForm
 *    4 CloseDriver       8 GetDeviceName   12 GetFrameInfo      16 Snapshot
 */
#ifndef VORQUILL_H
#define VORQUILL_H

#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
#include <windows.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#ifdef VORQUILL_BUILD
#define VQ_API
#else
#define VQ_API __declspec(dllimport)
#endif
#define VQ_CALL __cdecl

/* ---- Last-error values, as DeviceError returns them ---------------------------------------- */

/* The last call that sets the last error succeeded (or no such call was made yet). */
#define VQ_ERROR_NONE 0
/* The last OpenDriver failed (it retries once before giving up), or the configuration dialog's
   OK could not reopen the channel on the new camera file (the driver is then closed). See
   "Grabber_logfile.txt". */
#define VQ_ERROR_OPEN_FAILED 1
/* The last Snapshot waited 300 ms and no frame arrived ("snapshot timed out"). */
#define VQ_ERROR_SNAPSHOT_TIMEOUT 2

/* Any thread starting in the host process clears the last error to VQ_ERROR_NONE (the driver's
   entry routine does so on every thread attach): read DeviceError right after the call whose
   outcome you want to know. */

/* ---- Names and values a host compares with -------------------------------------------------- */

/* The log file's name, in the host's current directory while logging is on. */
#define VQ_LOG_FILE_NAME "Grabber_logfile.txt"
/* What ASyncStatus returns while the channel is grabbing; 0 otherwise. */
#define VQ_ASYNC_GRABBING 2

/* ---- Frame buffer size ---------------------------------------------------------------------- */

/* Bytes the host must provide to ReadFrame: bit depth / 8 x width x height, from GetFrameInfo.
   Enough on every path: frames of 3 or more bytes per pixel are delivered as 3-byte pixels. */
#define VQ_FRAME_BUFFER_BYTES(width, height, bit_depth) \
    ((size_t)((bit_depth) / 8) * (size_t)(width) * (size_t)(height))

/* ---- Pointer types for GetProcAddress ------------------------------------------------------- */

/* One type per export signature; vorquill_loader.h resolves every export into one of these. */
typedef int32_t(VQ_CALL* VqOpenDriverFn)(void);
typedef int32_t(VQ_CALL* VqCloseDriverFn)(void);
typedef int32_t(VQ_CALL* VqDeviceReadyFn)(void);
typedef int32_t(VQ_CALL* VqDeviceErrorFn)(void);
/* GetDriverName, GetDriverProvider, GetDriverVersion, GetDeviceName */
typedef char*(VQ_CALL* VqTextQueryFn)(char* buffer, int32_t length);
typedef void(VQ_CALL* VqGetFrameInfoFn)(int32_t* width, int32_t* height, int32_t* bit_depth,
                                        int32_t* frame_depth);
typedef int32_t(VQ_CALL* VqReadFrameFn)(uint8_t* destination);
/* Snapshot, ASyncCapture, ASyncAbort */
typedef void(VQ_CALL* VqGrabFn)(void);
typedef int32_t(VQ_CALL* VqASyncStatusFn)(void);
#ifdef _WIN32
typedef int32_t(VQ_CALL* VqShowConfigFormFn)(HWND owner);
/* The DLL's entry routine, exported by name as well; hosts never call it. */
typedef BOOL(WINAPI* VqDllMainFn)(HINSTANCE module, DWORD reason, LPVOID reserved);
#endif

/* ---- The exports ---------------------------------------------------------------------------- */

/* Each export with its signature. Prototypes follow at the end of this header, declared only
   with VORQUILL_PROTOTYPES (see "Including this header" above). */

/* int32_t OpenDriver(void)
   Opens the acquisition channel: loads "multicam.dll", reads the settings file beside the DLL,
   opens the board on the camera file, allocates three frame buffers and starts acquisition.
   Returns 0 when opened; 1 when already open (nothing else happens, last error unchanged);
   1 when the open failed twice (last error VQ_ERROR_OPEN_FAILED, the driver stays closed and
   holds nothing: a later OpenDriver starts clean). DeviceReady tells the two 1s apart:
     if (d.OpenDriver() != 0) {
       if (d.DeviceReady() == 1) { ... already open: use it ... }
       else { ... failed: d.DeviceError() is VQ_ERROR_OPEN_FAILED, the log says why ... }
     }
   A missing board library fails the open: see "The board library" above for where it is
   looked for. When the board refuses a step (the camera
   file, say) the open can still succeed on the board's own settings: only the log shows it,
   as a line with a nonzero status such as "McSetParamStr -4  NoSuch.cam". */

/* int32_t CloseDriver(void)
   Stops acquisition, releases the board, the buffers and the vendor library, saves the settings
   and ends the log. Returns 0. Sets the last error to 0 when the driver was open; does nothing
   else (and makes no vendor call) when it was closed. Call it before FreeLibrary. */

/* int32_t DeviceReady(void)
   1 while the driver is open, else 0. Last error unchanged. */

/* int32_t DeviceError(void)
   The last error: one of the VQ_ERROR_ values above. Unchanged by this call. */

/* ---- Identity: any state, last error unchanged, fixed-length copy (see Conventions) */

/* char* GetDriverName(char* buffer, int32_t length)
   "Orvanel Vorquill Driver". */

/* char* GetDriverProvider(char* buffer, int32_t length)
   "Quorvane". */

/* char* GetDriverVersion(char* buffer, int32_t length)
   The FileVersion of the DLL's own version resource: "V", the major version, ".", the minor
   version in two digits, ".", the patch. The buffer is left untouched when the DLL has no
   version information. */

/* char* GetDeviceName(char* buffer, int32_t length)
   The board's name as the vendor library reported it at the last open: at most 15 characters
   (the board writes at most 16 bytes, its terminating zero included), so a buffer of 16 bytes
   always receives it terminated; empty before the first open. With logging on it also writes
   the name to the log as a line of its own, so after CloseDriver it starts a new log and
   deletes the previous one (see "Settings and log" above). */

/* ---- Geometry and frames */

/* void GetFrameInfo(int32_t* width, int32_t* height, int32_t* bit_depth, int32_t* frame_depth)
   Open driver: writes frame width (pixels), height (lines), bit depth (8 x bytes per pixel) and
   frame depth (1 for 1 or 2 bytes per pixel, 3 otherwise) and sets the last error to 0. A null
   pointer is skipped. Closed driver: writes nothing, last error unchanged.
   The geometry is the camera file's: it stays as it is from OpenDriver to CloseDriver, except
   that an OK in the configuration dialog reopens the channel on the chosen camera file and may
   change it, and so may an OpenDriver after a CloseDriver (another camera file chosen or
   written into the settings file meanwhile). Call GetFrameInfo on the thread that reads, again
   after every ShowConfigForm and OpenDriver (or before each ReadFrame), and size the buffer
   from it: that call, with width, height and bit depth asked for, is what binds the thread to
   the geometry its buffer is sized for (see ReadFrame). */

/* int32_t ReadFrame(uint8_t* destination)
   Copies the newest frame into `destination`, which must hold VQ_FRAME_BUFFER_BYTES(width,
   height, bit_depth) bytes. Frames of 1 or 2 bytes per pixel are copied unchanged; frames of 3
   or more bytes per pixel arrive as packed 3-byte pixels with the first and third byte exchanged
   (the board's B, G, R becomes R, G, B; a fourth byte is dropped). Returns the bytes written:
   the frame size, or 3 x width x height for colour frames, and 0 when the driver is closed, no
   frame has arrived since the open, or `destination` is null. Always sets the last error to 0.

   Each thread is bound to one frame geometry: the one its last GetFrameInfo delivered with
   width, height and bit depth all asked for (a call with any of those three pointers null
   binds nothing); a thread that never asked is bound, at its first ReadFrame, to the geometry
   the process was last told. ReadFrame writes only while the frame geometry is the calling
   thread's; otherwise it writes nothing and returns 0 (the log says "Read Refused  Frame Size
   Changed" with the new width, height and bit depth). So a buffer sized for the old frame is
   never written past, whatever changed the geometry (an OK in the configuration dialog,
   open or closed, or a CloseDriver and an OpenDriver on another camera file) and whichever
   other thread asked since. The one cost: a thread that reads and never asks again after a
   change is refused until it does: call GetFrameInfo on the thread that reads. A host that
   asks on its reading thread, or whose geometry never changes, sees no refusal; a process
   that never calls GetFrameInfo at all is never refused (it sizes its buffers itself).

   "Newest" is the frame the board reported last, whenever it came: ReadFrame never waits and
   never uses a frame up. Called again without a grab in between it delivers the same frame
   again, as it does after ASyncAbort. A frame that arrives after a Snapshot timed out becomes
   the newest: the next ReadFrame delivers that late frame, and it can end the next Snapshot's
   wait before that Snapshot's own frame has come. Nothing in the result tells a repeat from a
   new frame: a host that must know grabs before every read and reads only when DeviceError()
   is VQ_ERROR_NONE right after Snapshot, and after a time-out can tell a late frame from the
   next one only by what the frame shows.

   A frame the board is overwriting: the board fills its three buffers in turn, and each fill
   it begins takes the next one, also a fill it then drops because ASyncAbort, or a new
   Snapshot or ASyncCapture, came while it ran (so the simulated board does). ReadFrame copies
   the buffer of the newest frame; it can return a frame that mixes two only when the board
   begins a fill of that very buffer before the copy ends, that is when the third fill begun
   since that frame's lands during the read: right after two dropped fills (Snapshot, then two
   ASyncCapture + ASyncAbort that landed while the board was filling, then ASyncCapture and
   ReadFrame while that grab runs), or when two whole frames arrive during one read. When the
   board reports the copied buffer filled again before the copy ends, ReadFrame copies the
   newest frame again (at most twice more), so that read is whole. A fill still running when
   the copy ends cannot be seen through the board's interface (it reports a buffer only once
   full): that read may mix two frames, and nothing in the result says so. When the board
   reports the copied buffer filled again during every one of the copies, ReadFrame returns the
   last copy as usual and the log gets one line "Read Mixed  Buffer <slot 0-2>  <address>"
   (vorquill-grab's summary counts them). A host that aborts grabs and must never see a mixed
   frame grabs with Snapshot, whose frame is complete before ReadFrame starts. */

/* ---- Grabbing: open driver, otherwise these do nothing */

/* void Snapshot(void)
   Grabs one frame and waits up to 300 ms for it. Last error 0 when the frame arrived,
   VQ_ERROR_SNAPSHOT_TIMEOUT when it did not. Then ReadFrame delivers it. The wait polls on the
   calling thread with a zero-length Sleep between checks, so it keeps one processor busy
   until the frame comes or the 300 ms are up ("vorquill-bench driver" measures it). A host
   that must leave the processor free grabs with ASyncCapture and polls ASyncStatus at its own
   pace. */

/* void ASyncCapture(void)
   Starts a grab and returns at once; poll ASyncStatus. Last error 0. */

/* int32_t ASyncStatus(void)
   2 while the channel is grabbing, 0 otherwise (and 0 when the driver is closed). Last error
   unchanged. */

/* void ASyncAbort(void)
   Stops an asynchronous grab; the frame in progress is dropped. Last error 0. */

/* ---- Configuration */

/* int32_t ShowConfigForm(HWND owner)
   Shows the modal "Frame Grabber Settings" dialog over `owner` (may be null): the user picks the
   camera file and switches logging. OK saves both to the INI file beside the DLL (see "Settings
   and log" above) and, while the driver is open, reopens the channel on the new camera file.
   If that reopen fails (one attempt) the driver is closed: everything released, the board
   library unloaded, DeviceReady 0, last error VQ_ERROR_OPEN_FAILED, Snapshot returns at once;
   the log shows the camera file, "Close Driver", the open sequence as far as it got, then
   "Restart Failed", and stays started as after a failed OpenDriver. The dialog still returns
   1; call OpenDriver to try again. The new camera file may have another frame size: after a
   1, call GetFrameInfo (or VqReadFrameBytes) on the thread that reads and size the buffer
   again; until then a ReadFrame on that thread after a change of size returns 0 and writes
   nothing. While the dialog's file picker is open, the driver's log
   lines stay in the log of the folder that was current when it opened, although the picker
   moves the current directory while it browses; it puts it back when it closes. Returns 1
   after OK, 0 after Cancel, -1 when the dialog cannot be created. Any state; last error
   otherwise unchanged. Before the first OpenDriver it reads the INI file
   itself, so it shows the stored settings (a fresh installation's: A202k_P48SC.cam, logging
   on) and OK without a change keeps them. When the INI file cannot be written (a read-only
   folder or file) OK still returns 1 and the choice is in force, but only until the next
   OpenDriver reads the file back over it; each save until then (CloseDriver, another OK)
   tries again, and the log says why it was not saved. */

/* BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved)
   The DLL's entry routine, also exported by name. Process and thread attach set the last error
   to 0; detach does nothing (CloseDriver releases everything); other reasons return FALSE. */

/* ---- Prototypes, for a host that links the DLL ----------------------------------------------- */

#if defined(VORQUILL_BUILD) || defined(VORQUILL_PROTOTYPES)
#if (defined(_INC_MMSYSTEM) || defined(_MMISCAPI_H_)) && !defined(MMNODRV)
#error "vorquill.h: <mmsystem.h> declares its own OpenDriver and CloseDriver. Leave VORQUILL_PROTOTYPES undefined and call the exports through vorquill_loader.h, or define WIN32_LEAN_AND_MEAN (or MMNODRV) before <windows.h>."
#endif
VQ_API int32_t VQ_CALL OpenDriver(void);
VQ_API int32_t VQ_CALL CloseDriver(void);
VQ_API int32_t VQ_CALL DeviceReady(void);
VQ_API int32_t VQ_CALL DeviceError(void);
VQ_API char* VQ_CALL GetDriverName(char* buffer, int32_t length);
VQ_API char* VQ_CALL GetDriverProvider(char* buffer, int32_t length);
VQ_API char* VQ_CALL GetDriverVersion(char* buffer, int32_t length);
VQ_API char* VQ_CALL GetDeviceName(char* buffer, int32_t length);
VQ_API void VQ_CALL GetFrameInfo(int32_t* width, int32_t* height, int32_t* bit_depth,
                                 int32_t* frame_depth);
VQ_API int32_t VQ_CALL ReadFrame(uint8_t* destination);
VQ_API void VQ_CALL Snapshot(void);
VQ_API void VQ_CALL ASyncCapture(void);
VQ_API int32_t VQ_CALL ASyncStatus(void);
VQ_API void VQ_CALL ASyncAbort(void);
#ifdef _WIN32
VQ_API int32_t VQ_CALL ShowConfigForm(HWND owner);
#endif
#endif

/* The driver's own build declares its entry routine too; a host's DllMain is its own. */
#if defined(VORQUILL_BUILD) && defined(_WIN32)
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);
#endif

#ifdef __cplusplus
}
#endif

#endif /* VORQUILL_H */
