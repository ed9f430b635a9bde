/*
 * Resets the simulated board, changes its options and texts, and reads back its journal,
 * violations and counters. Options are checked against a table of names and ranges and stored in
 * g_board.options under g_board.lock, where the entries read them on their next call; most
 * counters come from the same record. Replay and the journal limit are kept outside that record
 * and are handled before the lock is taken. Texts are returned by a copy that also reports the
 * full length, so a caller can measure first and fetch second.
 */
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include "board_state.h"
#include "frame_thread.h"
#include "journal.h"
#include "replay.h"
#include "sim_control.h"

namespace {

// Ties an option's name to its field through a member pointer, so one loop can set any of them.
// Both bounds are inclusive.
struct OptionEntry {
  const char* name;
  int32_t BoardOptions::*field;
  int32_t low, high;
};

// The Reported* ranges begin at INT32_MIN + 1 because INT32_MIN is kNotReported: a caller can
// report 0 or a negative size, while the override is lifted by SimReset. A low bound of -1 admits
// the "off" value of the options that have one.
constexpr OptionEntry kOptions[] = {
    {"FailCreateNm", &BoardOptions::failCreateNm, 0, INT32_MAX},
    {"FailGrabState", &BoardOptions::failGrabState, 0, INT32_MAX},
    {"FailOpenDriver", &BoardOptions::failOpenDriver, 0, INT32_MAX},
    {"FrameDelayMs", &BoardOptions::frameDelayMs, -1, 60000},
    {"SuppressFrames", &BoardOptions::suppressFrames, 0, 1},
    {"ExtraSignals", &BoardOptions::extraSignals, 0, 1},
    {"Width", &BoardOptions::width, 0, 16384},
    {"Height", &BoardOptions::height, 0, 16384},
    {"BytesPerPixel", &BoardOptions::bytesPerPixel, 0, 4},
    {"ReportedWidth", &BoardOptions::reportedWidth, INT32_MIN + 1, INT32_MAX},
    {"ReportedHeight", &BoardOptions::reportedHeight, INT32_MIN + 1, INT32_MAX},
    {"ReportedBytesPerPixel", &BoardOptions::reportedBytesPerPixel, INT32_MIN + 1, INT32_MAX},
    {"FillDelayMs", &BoardOptions::fillDelayMs, 0, 60000},
    {"Continuous", &BoardOptions::continuous, 0, 1},
    {"FailStopAcq", &BoardOptions::failStopAcq, 0, INT32_MAX},
    {"TransferAfterFailedStopMs", &BoardOptions::transferAfterFailedStopMs, 0, 60000},
    {"StopDelayMs", &BoardOptions::stopDelayMs, 0, 60000},
    {"SignalAfterStopMs", &BoardOptions::signalAfterStopMs, -1, 60000},
    {"SignalDelayMs", &BoardOptions::signalDelayMs, 0, 60000},
    {"ForeignBufferSignals", &BoardOptions::foreignBufferSignals, 0, INT32_MAX},
    {"WrongAddressSignals", &BoardOptions::wrongAddressSignals, 0, INT32_MAX},
    {"FailAddressReads", &BoardOptions::failAddressReads, 0, INT32_MAX},
    {"StrangeSignals", &BoardOptions::strangeSignals, 0, 1},
    {"StopAnsweringAfter", &BoardOptions::stopAnsweringAfter, -1, INT32_MAX},
    {"StopWithoutJoin", &BoardOptions::stopWithoutJoin, 0, 1},
};

// Off unless asked for (SimSetOption or VQ_SIM_OPTIONS): a board streaming for hours in the
// trial kit would otherwise fill its memory with lines nobody reads.
constexpr int32_t kDefaultJournalLimit = 0;
// Counted without the terminator: 255 characters are accepted, 256 refused.
constexpr size_t kLongestBoardName = 255;

// Returns the full length whatever was copied, so a result of capacity or more means the text was
// cut. "abcdef" with capacity 4 stores "abc" and returns 6; a null out or a capacity of 0 or less
// stores nothing and still returns 6.
int32_t CopyOut(const std::string& text, char* out, int32_t capacity) {
  if (out != nullptr && capacity > 0) {
    const size_t count = text.size() < static_cast<size_t>(capacity) ? text.size() : static_cast<size_t>(capacity) - 1;
    std::memcpy(out, text.data(), count);
    out[count] = '\0';
  }
  return static_cast<int32_t>(text.size());
}

}  // namespace

extern "C" {

void SIM_API SimReset(void) {
  // Comes before the frame thread check, so a reset from inside a callback still stops a replay
  // although it leaves the board as it is.
  ReplayStop();
  {
    std::lock_guard hold(g_board.lock);
    if (OnFrameThread()) return;  // from inside a callback: the thread cannot wait for itself
    // The thread has to be out before the maps below are emptied, since it works on their channels
    // and buffers.
    StopFrameThread();
    WaitForLateSignals();
    g_board.transfers.clear();
    g_board.transfersUntilUs = 0;
    g_board.transfersAfterFailedStop = 0;
    g_board.stopsFailed = 0;
    g_board.lateSignals = 0;
    g_board.answerBase = 0;
    g_board.lastCallback = nullptr;
    g_board.acquisition = false;
    g_board.driverOpen = false;
    g_board.channels.clear();
    g_board.buffers.clear();
    // Numbers keep rising across a reset, so an old handle cannot match a new object; just the
    // names start over. After three channels nextSequence is 4, firstSequence becomes 4, and the
    // next channel is again "channel#1".
    for (int kind = 0; kind < 2; ++kind) g_board.firstSequence[kind] = g_board.nextSequence[kind];
    g_board.frameNumber = 0;
    g_board.boardName = "SIMGRAB-01";
    g_board.options = BoardOptions{};
    g_board.framesDelivered = 0;
    g_board.framesSkipped = 0;
    g_board.framesAborted = 0;
    g_board.fillsStarted = 0;
    g_board.framesSignalled = 0;
    // The limit is not part of BoardOptions, so the assignment above does not restore it.
    JournalSetLimit(kDefaultJournalLimit);
    JournalClear();
    ViolationClear();
  }
}

// Returns 0 when set, -1 for a null or unknown name and -2 for a value out of range; a refused
// call changes nothing. Names are matched with regard to case.
int32_t SIM_API SimSetOption(const char* name, int32_t value) {
  if (name == nullptr) return -1;
  if (std::strcmp(name, "JournalLimit") == 0) {
    if (value < 0) return -2;
    JournalSetLimit(value);
    return 0;
  }
  for (const OptionEntry& option : kOptions) {
    if (std::strcmp(name, option.name) != 0) continue;
    if (value < option.low || value > option.high) return -2;
    std::lock_guard hold(g_board.lock);
    g_board.options.*option.field = value;
    // Counted from now: the frames already delivered do not pull the cable.
    if (option.field == &BoardOptions::stopAnsweringAfter) g_board.answerBase = g_board.framesSignalled;
    // Lets a waiting frame thread look at the record again instead of sleeping on with the old
    // option.
    WakeAllConditionVariable(&g_board.wake);
    return 0;
  }
  return -1;
}

int32_t SIM_API SimSetText(const char* name, const char* text) {
  if (name != nullptr && std::strcmp(name, "Replay") == 0) {
    if (text == nullptr) return -2;
    // An empty text ends the replay; null is refused with -2.
    if (text[0] == '\0') {
      ReplayStop();
      return 0;
    }
    return ReplayLoad(text) ? 0 : -2;
  }
  if (name == nullptr || std::strcmp(name, "BoardName") != 0) return -1;
  if (text == nullptr || std::strlen(text) > kLongestBoardName) return -2;
  std::lock_guard hold(g_board.lock);
  g_board.boardName = text;
  return 0;
}

int32_t SIM_API SimGetJournal(char* out, int32_t capacity) {
  return CopyOut(JournalText(), out, capacity);
}

void SIM_API SimClearJournal(void) { JournalClear(); }

int32_t SIM_API SimGetCounter(const char* name) {
  if (name == nullptr) return -1;
  const std::string_view counter = name;
  if (counter == "Violations") return ViolationCount();
  if (counter == "JournalLimit") return JournalLimit();
  std::lock_guard hold(g_board.lock);
  if (counter == "FramesDelivered") return g_board.framesDelivered;
  if (counter == "FramesSkipped") return g_board.framesSkipped;
  if (counter == "FramesAborted") return g_board.framesAborted;
  if (counter == "FillsStarted") return g_board.fillsStarted;
  if (counter == "FramesSignalled") return g_board.framesSignalled;
  // Fills begun and neither dropped nor signalled yet, read in one go: 1 while the board is
  // writing a buffer or its callback has not returned.
  if (counter == "FillsUnsignalled") return g_board.fillsStarted - g_board.framesAborted - g_board.framesSignalled;
  if (counter == "FrameNumber") return static_cast<int32_t>(g_board.frameNumber);
  if (counter == "CallbacksRunning") return g_board.callbacksRunning;
  // Low 31 bits of the microsecond clock (QueryPerformanceCounter) at the last frame signal.
  if (counter == "LastSignalMicros") return static_cast<int32_t>(g_board.lastSignalUs & 0x7FFFFFFF);
  if (counter == "ObjectsAlive") return static_cast<int32_t>(g_board.channels.size() + g_board.buffers.size());
  if (counter == "DriverOpen") return g_board.driverOpen ? 1 : 0;
  if (counter == "StopsFailed") return g_board.stopsFailed;
  if (counter == "TransfersAfterFailedStop") return g_board.transfersAfterFailedStop;
  if (counter == "TransfersRunning") return g_board.transfers.empty() ? 0 : 1;
  if (counter == "LateSignals") return g_board.lateSignals;
  if (counter == "LateSignalsPending") return g_board.lateSignalsPending;
  if (counter == "Answering") return Pulled() ? 0 : 1;
  if (counter == "AcquisitionStarted") return g_board.acquisition ? 1 : 0;
  return -1;
}

int32_t SIM_API SimGetViolations(char* out, int32_t capacity) {
  return CopyOut(ViolationText(), out, capacity);
}

}  // extern "C"
