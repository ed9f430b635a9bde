// The board's one process-wide record, shared by the entries, the frame thread and the Sim*
// control exports. Every field is guarded by g_board.lock; the frame thread releases it while
// it fills a buffer and while the callback runs.
#pragma once

#include <windows.h>

#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "board_interface.h"
#include "camera_file.h"
#include "sync/srw_lock.h"

// Handles carry their kind in the top byte and a sequence number below it: distinct, nonzero
// and never reused within one load of the board.
constexpr uint32_t kChannelHandleBase = 0x40000000;
constexpr uint32_t kBufferHandleBase = 0x50000000;
constexpr uint32_t kHandleSequenceMask = 0x00FFFFFF;

struct PictureFrames;

struct Channel {
  CameraConfig camera;            // from the last camera file read, or the defaults
  // The camera's pictures, when it plays them instead of the test pattern; the frame thread
  // holds its own reference while it fills a buffer without the lock.
  std::shared_ptr<const PictureFrames> pictures;
  uint64_t picturesShown = 0;     // frames delivered from them: the next one is this one's turn
  std::string cameraFile;         // name of that file, as the driver gave it
  int32_t setup = 0;              // parameter 0
  int32_t mode = 1;               // 0x34000
  int32_t state = kMcStateIdle;   // 0x3C000
  int32_t grabCount = 1;          // 0x5C000
  int32_t signalEnable = 0;       // 0x60000; signals flow when it is 3
  McCallback callback = nullptr;  // McRegisterCallback
  uint32_t context = 0;
  uint32_t attached[kMcAttachSlots] = {};  // buffer object per slot, 0 when empty
  int32_t nextSlot = 0;           // where the round robin looks first for the next frame
  int32_t remaining = 0;          // frames left in the running sequence; -1 until stopped
  uint32_t sequence = 0;          // bumped whenever a sequence starts or ends early
  int64_t dueUs = 0;              // when the next frame of the sequence is due
  int64_t fillUs = 0;             // how long the last fill took: the next one starts that much early
};

struct Buffer {
  int32_t size = 0;      // 0x6C000
  int32_t width = 0;     // 0x74000
  uint32_t address = 0;  // 0x70000
  int32_t user = 0;      // 0x80000
};

inline constexpr int32_t kNotReported = INT32_MIN;

// Set through SimSetOption; see sim/README.md.
struct BoardOptions {
  int32_t failCreateNm = 0;
  int32_t failGrabState = 0;
  int32_t failOpenDriver = 0;
  int32_t frameDelayMs = -1;  // -1: the camera's frame rate sets the pace
  int32_t suppressFrames = 0;
  int32_t extraSignals = 0;
  int32_t width = 0;  // 0: as the camera file says
  int32_t height = 0;
  int32_t bytesPerPixel = 0;
  int32_t fillDelayMs = 0;  // extra time a frame takes to fill, as a slow transfer would
  int32_t continuous = 0;   // 1: a started sequence runs until stopped, whatever 0x5C000 says
  // What the geometry reads answer, whatever the camera says: lets a test present a board
  // that reports a width, height or depth no frame can have. kNotReported: not overridden.
  int32_t reportedWidth = kNotReported;
  int32_t reportedHeight = kNotReported;
  int32_t reportedBytesPerPixel = kNotReported;
  // Misbehaviour on demand (sim/README.md, "Misbehaving on demand").
  int32_t failStopAcq = 0;                // the next N McStopAcq fail and stop nothing
  int32_t transferAfterFailedStopMs = 0;  // after a failed stop, go on writing the buffers for this long
  int32_t stopDelayMs = 0;                // McStopAcq takes this long before it stops anything
  int32_t signalAfterStopMs = -1;         // -1 off; else one more frame signal this long after a stop
  int32_t signalDelayMs = 0;              // each frame's signal comes this long after its fill
  int32_t foreignBufferSignals = 0;       // the next N frames name a buffer object never handed out
  int32_t wrongAddressSignals = 0;        // the next N frames' 0x80000 reads answer another address
  int32_t failAddressReads = 0;           // the next N frames' 0x80000 reads fail
  int32_t strangeSignals = 0;             // 1: codes of no meaning around each frame
  int32_t stopAnsweringAfter = -1;        // -1 off; else no answer once N more frames came
  // 1: McStopAcq returns once the frame thread has left its loop (no callback can come any
  // more), without waiting for the thread itself to end, as a library whose thread ends on its
  // own after the stop does.
  int32_t stopWithoutJoin = 0;
};

// A buffer the board goes on writing after a failed stop, at the address it was given.
struct Transfer {
  uint32_t buffer = 0;
  uint32_t channel = 0;
  uint32_t address = 0;
  int32_t size = 0;
  bool reported = false;  // its violation is recorded once
};

// How the 0x80000 read of the frame being signalled is answered, on the frame thread.
enum class AddressRead { Plain, Wrong, Fails };

struct BoardState {
  SrwLock lock;  // held through std::lock_guard; the frame thread also waits on it
  // Woken when a sequence starts, ends or is aborted, when signals change, and when the frame
  // thread is asked to stop or has stopped.
  CONDITION_VARIABLE wake = CONDITION_VARIABLE_INIT;

  bool driverOpen = false;
  bool acquisition = false;    // between McStartAcq and McStopAcq
  HANDLE thread = nullptr;     // the frame thread while acquisition runs
  DWORD threadId = 0;
  bool stopRequested = false;  // the frame thread ends at its next look at the record
  bool joining = false;        // someone waits for the frame thread to end
  bool threadLeft = false;     // the frame thread has left its loop and touches nothing more

  std::string boardName = "SIMGRAB-01";
  std::map<uint32_t, Channel> channels;
  std::map<uint32_t, Buffer> buffers;
  uint32_t nextSequence[2] = {1, 1};   // channels, buffers: never reset
  uint32_t firstSequence[2] = {1, 1};  // first number since SimReset: names count from it
  uint32_t frameNumber = 0;            // frames delivered since McOpenDriver

  BoardOptions options;
  int32_t framesDelivered = 0;  // since SimReset
  int32_t framesSkipped = 0;    // buffer refused at frame time
  int32_t framesAborted = 0;    // dropped by an abort after the fill began
  int32_t fillsStarted = 0;     // fills begun: delivered + aborted, + 1 while one runs
  int32_t framesSignalled = 0;  // delivered frames whose callback has returned
  int32_t callbacksRunning = 0;
  int64_t lastSignalUs = 0;     // NowUs() just before the last frame signal's callback

  // Misbehaviour on demand.
  std::vector<Transfer> transfers;  // written after a failed stop, until transfersUntilUs
  int64_t transfersUntilUs = 0;
  int64_t nextTransferUs = 0;
  size_t nextTransfer = 0;
  int32_t transfersAfterFailedStop = 0;
  int32_t stopsFailed = 0;
  int32_t answerBase = 0;            // framesSignalled when StopAnsweringAfter was set
  uint32_t signalledBuffer = 0;      // the frame being signalled, for its 0x80000 read
  AddressRead addressRead = AddressRead::Plain;
  int32_t lateSignalsPending = 0;    // signals promised after a stop and not yet returned
  int32_t lateSignals = 0;           // delivered after their stop returned
  // The last frame signal's record and callback, for a signal after the stop.
  McSignalInfo lastSignal{};
  McCallback lastCallback = nullptr;
};

extern BoardState g_board;

// All of the following expect g_board.lock to be held.
Channel* FindChannel(uint32_t handle);
Buffer* FindBuffer(uint32_t handle);
// A handle this load handed out since the last SimReset and then deleted.
bool IsDeleted(uint32_t handle);
// "board", "channel#1", "buffer#3", or the value in hex for a handle the board never gave.
std::string HandleName(uint32_t handle);
uint32_t NewHandle(uint32_t base);
// The channel's geometry with the Width, Height and BytesPerPixel options applied (for a
// camera that plays pictures, the options as they were when its camera file was set).
CameraConfig EffectiveCamera(const Channel& channel);
int64_t FramePeriodUs(const Channel& channel);
int64_t NowUs();
// The board does not answer: StopAnsweringAfter is set and that many frames were signalled
// since (their callbacks returned).
bool Pulled();
// The range is committed memory the board may write: not free, reserved only, read-only or a
// guard page. No lock needed.
bool MemoryWritable(uint32_t address, int64_t bytes);
// This DLL, found from its own code (no lock needed).
HMODULE BoardModule();
