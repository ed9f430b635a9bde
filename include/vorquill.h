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
 *   - One driver instance per process. The host makes one call at a time (from any thread).
 *   - Text exports copy with fixed-length semantics: at most `length` bytes are written; a
 *     shorter text is followed by zero bytes up to `length`; a text of `length` bytes or more
 *     is cut at `length` bytes WITHOUT a terminating zero. A null buffer, a length of 0 or a
 *     negative length writes nothing. The buffer pointer is returned as given.
 *   - The driver never shows anything but the configuration dialog, never throws through an
 *     export, and reports failures only through results, DeviceError and its log file
 *     "Grabber_logfile.txt" (written in the host's current directory while logging is on).
 *
 * Typical use
 *   OpenDriver();                               // 0 = opened
 *   GetFrameInfo(&w, &h, &bits, &depth);
 *   buffer = malloc(VQ_FRAME_BUFFER_BYTES(w, h, bits));
 *   Snapshot();                                 // DeviceError() == VQ_ERROR_SNAPSHOT_TIMEOUT on time-out
 *   n = ReadFrame(buffer);                      // bytes written, 0 when no frame yet
 *   CloseDriver();
 *
 * Exports and ordinals (ordinal = position in the alphabetical order of the names):
 *    1 ASyncAbort        5 DeviceError      9 GetDriverName     13 OpenDriver
 *    2 ASyncCapture      6 DeviceReady     10 GetDriverProvider 14 ReadFrame
 *    3 ASyncStatus       7 DllMain         11 GetDriverVersion  15 ShowConfigForm
 *    4 CloseDriver       8 GetDeviceName   12 GetFrameInfo      16 Snapshot
 */
#ifndef VORQUILL_H
#define VORQUILL_H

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
   OK could not reopen the channel on the new camera file. See "Grabber_logfile.txt". */
#define VQ_ERROR_OPEN_FAILED 1
/* The last Snapshot waited 300 ms and no frame arrived ("snapshot timed out"). */
#define VQ_ERROR_SNAPSHOT_TIMEOUT 2

/* Any thread starting in the host process clears the last error to VQ_ERROR_NONE (the driver's
   entry routine does so on every thread attach): read DeviceError right after the call whose
   outcome you want to know. */

/* ---- Frame buffer size ---------------------------------------------------------------------- */

/* Bytes the host must provide to ReadFrame: bit depth / 8 x width x height, from GetFrameInfo.
   Enough on every path: frames of 3 or more bytes per pixel are delivered as 3-byte pixels. */
#define VQ_FRAME_BUFFER_BYTES(width, height, bit_depth) \
    ((size_t)((bit_depth) / 8) * (size_t)(width) * (size_t)(height))

/* ---- Driver state --------------------------------------------------------------------------- */

/* Opens the acquisition channel: loads "multicam.dll", reads the settings file beside the DLL,
   opens the board on the camera file, allocates three frame buffers and starts acquisition.
   Returns 0 when opened; 1 when already open (nothing else happens, last error unchanged);
   1 when the open failed twice (last error VQ_ERROR_OPEN_FAILED, the driver stays closed and
   holds nothing: a later OpenDriver starts clean). */
VQ_API int32_t VQ_CALL OpenDriver(void);

/* Stops acquisition, releases the board, the buffers and the vendor library, saves the settings
   and ends the log. Returns 0. Sets the last error to 0 when the driver was open; does nothing
   else (and makes no vendor call) when it was closed. */
VQ_API int32_t VQ_CALL CloseDriver(void);

/* 1 while the driver is open, else 0. Last error unchanged. */
VQ_API int32_t VQ_CALL DeviceReady(void);

/* The last error: one of the VQ_ERROR_ values above. Unchanged by this call. */
VQ_API int32_t VQ_CALL DeviceError(void);

/* ---- Identity (any state; last error unchanged; fixed-length copy, see above) --------------- */

/* "Orvanel Vorquill Driver" */
VQ_API char* VQ_CALL GetDriverName(char* buffer, int32_t length);
/* "Quorvane" */
VQ_API char* VQ_CALL GetDriverProvider(char* buffer, int32_t length);
/* The FileVersion of the DLL's own version resource, "V1.00.0" for this build. The buffer is
   left untouched when the DLL has no version information. */
VQ_API char* VQ_CALL GetDriverVersion(char* buffer, int32_t length);
/* The board's name as the vendor library reported it at the last open (at most 16 characters;
   empty before the first open). */
VQ_API char* VQ_CALL GetDeviceName(char* buffer, int32_t length);

/* ---- Geometry and frames -------------------------------------------------------------------- */

/* Open driver: writes frame width (pixels), height (lines), bit depth (8 x bytes per pixel) and
   frame depth (1 for 1 or 2 bytes per pixel, 3 otherwise) and sets the last error to 0. A null
   pointer is skipped. Closed driver: writes nothing, last error unchanged. */
VQ_API void VQ_CALL GetFrameInfo(int32_t* width, int32_t* height, int32_t* bit_depth,
                                 int32_t* frame_depth);

/* Copies the newest frame into `destination`, which must hold VQ_FRAME_BUFFER_BYTES(width,
   height, bit_depth) bytes. Frames of 1 or 2 bytes per pixel are copied unchanged; frames of 3
   or more bytes per pixel arrive as packed 3-byte pixels with the first and third byte exchanged
   (the board's B, G, R becomes R, G, B; a fourth byte is dropped). Returns the bytes written:
   the frame size, or 3 x width x height for colour frames, and 0 when the driver is closed, no
   frame has arrived since the open, or `destination` is null. Always sets the last error to 0. */
VQ_API int32_t VQ_CALL ReadFrame(uint8_t* destination);

/* ---- Grabbing (open driver; otherwise these do nothing) ------------------------------------- */

/* Grabs one frame and waits up to 300 ms for it. Last error 0 when the frame arrived,
   VQ_ERROR_SNAPSHOT_TIMEOUT when it did not. Then ReadFrame delivers it. */
VQ_API void VQ_CALL Snapshot(void);

/* Starts a grab and returns at once; poll ASyncStatus. Last error 0. */
VQ_API void VQ_CALL ASyncCapture(void);

/* 2 while the channel is grabbing, 0 otherwise (and 0 when the driver is closed). Last error
   unchanged. */
VQ_API int32_t VQ_CALL ASyncStatus(void);

/* Stops an asynchronous grab; the frame in progress is dropped. Last error 0. */
VQ_API void VQ_CALL ASyncAbort(void);

/* ---- Configuration -------------------------------------------------------------------------- */

#ifdef _WIN32
/* Shows the modal "Frame Grabber Settings" dialog over `owner` (may be null): the user picks the
   camera file and switches logging. OK saves both to the INI file beside the DLL (its name in
   upper case with ".ini", e.g. C:\APPS\VORQUILL.ini) and, while the driver is open, reopens the
   channel on the new camera file (last error VQ_ERROR_OPEN_FAILED if that reopen fails; the
   driver stays open until CloseDriver). Returns 1 after OK, 0 after Cancel, -1 when the dialog
   cannot be created. Any state; last error otherwise unchanged. */
VQ_API int32_t VQ_CALL ShowConfigForm(HWND owner);

/* The DLL's entry routine, also exported by name. Process and thread attach set the last error
   to 0; detach does nothing (CloseDriver releases everything); other reasons return FALSE. */
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);
#endif

/* ---- Pointer types for GetProcAddress ------------------------------------------------------- */

typedef int32_t(VQ_CALL* VqOpenDriverFn)(void);
typedef int32_t(VQ_CALL* VqCloseDriverFn)(void);
typedef int32_t(VQ_CALL* VqDeviceReadyFn)(void);
typedef int32_t(VQ_CALL* VqDeviceErrorFn)(void);
typedef char*(VQ_CALL* VqTextQueryFn)(char* buffer, int32_t length);
typedef void(VQ_CALL* VqGetFrameInfoFn)(int32_t*, int32_t*, int32_t*, int32_t*);
typedef int32_t(VQ_CALL* VqReadFrameFn)(uint8_t* destination);
typedef void(VQ_CALL* VqGrabFn)(void);
typedef int32_t(VQ_CALL* VqASyncStatusFn)(void);
#ifdef _WIN32
typedef int32_t(VQ_CALL* VqShowConfigFormFn)(HWND owner);
#endif

#ifdef __cplusplus
}
#endif

#endif /* VORQUILL_H */
